#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/caller_line.hpp"
#include "platform/telnet_line.hpp"
#include "platform/telnet_options.hpp"
#include "tests/support/line_bytes.hpp"
#include "tests/support/socket_peer.hpp"

namespace horasafe {
namespace {

using testing::Bytes;
using testing::Received;
using testing::SocketPeer;

// Telnet commands as they go over the wire.
constexpr char kWillEcho[] = "\xff\xfb\x01";
constexpr char kWontEcho[] = "\xff\xfc\x01";
constexpr char kDoEcho[] = "\xff\xfd\x01";
constexpr char kDontEcho[] = "\xff\xfe\x01";
constexpr char kWillSga[] = "\xff\xfb\x03";
constexpr char kWontSga[] = "\xff\xfc\x03";
constexpr char kDoSga[] = "\xff\xfd\x03";
constexpr char kDontSga[] = "\xff\xfe\x03";
constexpr char kOffers[] = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";  // WILL ECHO, WILL SGA, DO SGA

// ---------------------------------------------------------------------------
// The Q method, for an option each side may have (SUPPRESS-GO-AHEAD) and one
// that neither may (TERMINAL-TYPE, 24): each step is a request of ours or a
// command received, with the bytes it makes us send; then the state of the
// side the case is about.

constexpr unsigned char kSga = 3;
constexpr unsigned char kTerminalType = 24;

struct Step {
  bool ask;  // a request of ours; otherwise a command received
  OptionSide side;
  bool on;
  unsigned char verb;  // of a command received
  unsigned char option;
  std::string sent;
};

Step AskOn(OptionSide side, unsigned char option, std::string sent) {
  return {true, side, true, 0, option, std::move(sent)};
}
Step AskOff(OptionSide side, unsigned char option, std::string sent) {
  return {true, side, false, 0, option, std::move(sent)};
}
Step Got(unsigned char verb, unsigned char option, std::string sent) {
  return {false, OptionSide::Ours, false, verb, option, std::move(sent)};
}

struct OptionCase {
  const char* name;
  std::vector<Step> steps;
  OptionSide side;
  unsigned char option;
  OptionState state;
  bool queued;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class QMethod : public ::testing::TestWithParam<OptionCase> {};

TEST_P(QMethod, AnswersOnlyWhenTheStateCallsForIt) {
  const OptionCase& c = GetParam();
  TelnetOptions options({kSga}, {kSga});
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    const std::string sent = s.ask ? options.Ask(s.side, s.option, s.on) : options.Received(s.verb, s.option);
    EXPECT_EQ(sent, s.sent) << "step " << i;
  }
  EXPECT_EQ(options.State(c.side, c.option), c.state);
  EXPECT_EQ(options.Queued(c.side, c.option), c.queued);
}

constexpr OptionSide kOurs = OptionSide::Ours;
constexpr OptionSide kTheirs = OptionSide::Theirs;
using telnet::kDo;
using telnet::kDont;
using telnet::kWill;
using telnet::kWont;

INSTANTIATE_TEST_SUITE_P(
    Cases, QMethod,
    ::testing::Values(
        // Their side: what they WILL.
        OptionCase{"TheirOfferAgreedTo", {Got(kWill, kSga, kDoSga)}, kTheirs, kSga, OptionState::Yes, false},
        OptionCase{"TheirOfferAgreedToOnce",
                   {Got(kWill, kSga, kDoSga), Got(kWill, kSga, ""), Got(kWill, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::Yes,
                   false},
        OptionCase{"TheirUnknownOfferRefusedEachTime",
                   {Got(kWill, kTerminalType, "\xff\xfe\x18"), Got(kWill, kTerminalType, "\xff\xfe\x18")},
                   kTheirs,
                   kTerminalType,
                   OptionState::No,
                   false},
        OptionCase{"TheirRefusalOfWhatIsOffIsNotAnswered",
                   {Got(kWont, kSga, ""), Got(kWont, kTerminalType, "")},
                   kTheirs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{"OurRequestAgreed",
                   {AskOn(kTheirs, kSga, kDoSga), Got(kWill, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::Yes,
                   false},
        OptionCase{"OurRequestRefused",
                   {AskOn(kTheirs, kSga, kDoSga), Got(kWont, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{"OurRequestPending",
                   {AskOn(kTheirs, kSga, kDoSga), AskOn(kTheirs, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::WantYes,
                   false},
        OptionCase{"TurnedOffByThem",
                   {Got(kWill, kSga, kDoSga), Got(kWont, kSga, kDontSga), Got(kWont, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{"TurnedOffByUs",
                   {Got(kWill, kSga, kDoSga), AskOff(kTheirs, kSga, kDontSga), Got(kWont, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{"AnOnAnsweringOurOffLeavesItOff",
                   {Got(kWill, kSga, kDoSga), AskOff(kTheirs, kSga, kDontSga), Got(kWill, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::No,
                   false},
        // The queue bit: the opposite asked for while a request is under way
        // goes out once the answer has come, and not before.
        OptionCase{"OffQueuedBehindOn",
                   {AskOn(kTheirs, kSga, kDoSga), AskOff(kTheirs, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::WantYes,
                   true},
        OptionCase{"OffQueuedBehindOnGoesOutOnTheAgreement",
                   {AskOn(kTheirs, kSga, kDoSga), AskOff(kTheirs, kSga, ""), Got(kWill, kSga, kDontSga)},
                   kTheirs,
                   kSga,
                   OptionState::WantNo,
                   false},
        OptionCase{"OffQueuedBehindOnNeedsNothingOnARefusal",
                   {AskOn(kTheirs, kSga, kDoSga), AskOff(kTheirs, kSga, ""), Got(kWont, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{
            "QueuedOffTakenBack",
            {AskOn(kTheirs, kSga, kDoSga), AskOff(kTheirs, kSga, ""), AskOn(kTheirs, kSga, ""), Got(kWill, kSga, "")},
            kTheirs,
            kSga,
            OptionState::Yes,
            false},
        OptionCase{"OnQueuedBehindOffGoesOutOnTheAnswer",
                   {Got(kWill, kSga, kDoSga), AskOff(kTheirs, kSga, kDontSga), AskOn(kTheirs, kSga, ""),
                    Got(kWont, kSga, kDoSga), Got(kWill, kSga, "")},
                   kTheirs,
                   kSga,
                   OptionState::Yes,
                   false},
        OptionCase{
            "AnOnAnsweringOurOffWithAnOnQueued",
            {Got(kWill, kSga, kDoSga), AskOff(kTheirs, kSga, kDontSga), AskOn(kTheirs, kSga, ""), Got(kWill, kSga, "")},
            kTheirs,
            kSga,
            OptionState::Yes,
            false},
        // Our side: what we WILL.
        OptionCase{"TheirRequestAgreedTo",
                   {Got(kDo, kSga, kWillSga), Got(kDo, kSga, "")},
                   kOurs,
                   kSga,
                   OptionState::Yes,
                   false},
        OptionCase{"TheirUnknownRequestRefused",
                   {Got(kDo, kTerminalType, "\xff\xfc\x18")},
                   kOurs,
                   kTerminalType,
                   OptionState::No,
                   false},
        OptionCase{"OurOfferAgreed",
                   {AskOn(kOurs, kSga, kWillSga), Got(kDo, kSga, ""), Got(kDo, kSga, "")},
                   kOurs,
                   kSga,
                   OptionState::Yes,
                   false},
        OptionCase{"OurOfferRefused",
                   {AskOn(kOurs, kSga, kWillSga), Got(kDont, kSga, ""), Got(kDont, kSga, "")},
                   kOurs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{"StoppedByThem",
                   {Got(kDo, kSga, kWillSga), Got(kDont, kSga, kWontSga)},
                   kOurs,
                   kSga,
                   OptionState::No,
                   false},
        OptionCase{"OnQueuedBehindOurOff",
                   {AskOn(kOurs, kSga, kWillSga), Got(kDo, kSga, ""), AskOff(kOurs, kSga, kWontSga),
                    AskOn(kOurs, kSga, ""), Got(kDont, kSga, kWillSga)},
                   kOurs,
                   kSga,
                   OptionState::WantYes,
                   false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// The receiver: the same characters and the same answers however the bytes
// are cut up.

struct ReceiverCase {
  std::string wire;
  std::string typed;
  std::string replies;
};

std::string Typed(const std::deque<unsigned char>& characters) {
  return std::string(characters.begin(), characters.end());
}

TEST(TelnetReceiver, TheSameWhenTheBytesComeOneByOne) {
  const ReceiverCase cases[] = {
      {Bytes("1\r\0"
             "2"),
       "1\r2", ""},
      {"1\r\n2", "1\r2", ""},
      {"1\r\r\n", "1\r\r", ""},
      {"\r2", "\r2", ""},
      {"1\n2", "1\r2", ""},
      {"\n\n", "\r\r", ""},
      {"1\r\n\n", "1\r\r", ""},
      {"\xff\xfd\x03\xff\xfe\x01x", "x", kWillSga},
      {Bytes("\xff\xfa\x1f\x00\x50\xff\xf0y"), "y", ""},
      {"\xff\xff\xff\xff", "\xff\xff", ""},
      {"\r\xff\xf1z", "\rz", ""},
      {"\r\xff\xfb\x03z", "\rz", kDoSga},
      // A subnegotiation's own IAC IAC and an option byte of 255 end nothing early.
      {"\xff\xfa\x18\xff\xff\xfb\x03\xff\xf0q", "q", ""},
      {"\xff\xfb\xffq", "q", "\xff\xfe\xff"},
      {std::string(kWillSga) + kDoEcho + "\xff\xfd\x1f" + "a", "a", std::string(kDoSga) + kWillEcho + "\xff\xfc\x1f"},
  };
  for (const ReceiverCase& c : cases) {
    TelnetReceiver whole;
    std::deque<unsigned char> at_once;
    whole.Take(reinterpret_cast<const unsigned char*>(c.wire.data()), c.wire.size(), at_once);
    EXPECT_EQ(Typed(at_once), c.typed);
    EXPECT_EQ(whole.TakeReplies(), c.replies);
    TelnetReceiver piecewise;
    std::deque<unsigned char> one_by_one;
    std::string piecewise_replies;
    for (const char b : c.wire) {
      const auto byte = static_cast<unsigned char>(b);
      piecewise.Take(&byte, 1, one_by_one);
      piecewise_replies += piecewise.TakeReplies();
    }
    EXPECT_EQ(Typed(one_by_one), c.typed);
    EXPECT_EQ(piecewise_replies, c.replies);
  }
}

// ---------------------------------------------------------------------------
// The line with a client at the other end of a socket.

// A line that makes its offers and one whose host agreed the options
// already read and write the same.
TEST(TelnetLine, CommandsAreTakenOutAndFfIsDoubled) {
  for (const char* prefix : {"telnet:", "telnet-quiet:"}) {
    SCOPED_TRACE(prefix);
    SocketPeer s;
    auto line = OpenLineByName(prefix + std::to_string(s.door()));
    ASSERT_TRUE(line->CarrierDetect());
    ASSERT_TRUE(
        s.CallerSends(Bytes("a\xff\xff"
                            "b\r\0"
                            "c\r\n"
                            "d\xff\xfa\x18\x01\xff\xff\xff\xf0"
                            "e\xff\xf1"
                            "f")));
    EXPECT_EQ(Received(*line),
              "a\xff"
              "b\rc\rdef");
    line->Send("x\xffy");
    EXPECT_EQ(s.CallerReceives(), "x\xff\xffy");
  }
}

TEST(TelnetLine, TheOffersGoOutOnceAtTheStart) {
  SocketPeer s;
  auto line = OpenLineByName("telnet:" + std::to_string(s.door()));
  ASSERT_TRUE(line->CarrierDetect());
  EXPECT_EQ(s.CallerReceives(), "") << "nothing before the door takes the line";
  ASSERT_TRUE(line->Initialise());
  EXPECT_EQ(s.CallerReceives(), kOffers);
  line->Deinitialise();
  ASSERT_TRUE(line->Initialise());
  line->Send("menu");
  EXPECT_EQ(s.CallerReceives(), "menu");
}

// The host has agreed the options with the client: the first bytes the
// client sees are the door's screen, however often the line is taken.
TEST(TelnetLine, AQuietLineSendsNoOffers) {
  SocketPeer s;
  auto line = OpenLineByName("telnet-quiet:" + std::to_string(s.door()));
  ASSERT_TRUE(line->Initialise());
  line->Deinitialise();
  ASSERT_TRUE(line->Initialise());
  line->Send("menu");
  EXPECT_EQ(s.CallerReceives(), "menu");
}

TEST(TelnetLine, AnFdLineSendsNoOffers) {
  SocketPeer s;
  auto line = OpenLineByName("fd:" + std::to_string(s.door()));
  ASSERT_TRUE(line->Initialise());
  ASSERT_TRUE(s.CallerSends(kDoEcho));
  EXPECT_EQ(Received(*line), kDoEcho);
  EXPECT_EQ(s.CallerReceives(), "");
}

// Enter as the caller's program sends it, on a plain line and a telnet
// line alike, each piece read before the next is sent: CR from a terminal,
// CR LF, and LF alone from a raw TCP client (netcat) are each one CR, also
// when the LF of a CR LF comes in a later read.
TEST(TelnetLine, EveryLineEndIsOneEnter) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string typed;
  };
  const Case cases[] = {
      {"CrAlone", {"25\r", "7\r"}, "25\r7\r"},
      {"LfAlone", {"25\n"}, "25\r"},
      {"CrLf", {"25\r\n"}, "25\r"},
      {"CrLfSplitAcrossReads", {"25\r", "\n7\r"}, "25\r7\r"},
      {"TwoLfs", {"\n", "\n"}, "\r\r"},
      {"CrThenCrLf", {"\r\r\n"}, "\r\r"},
  };
  for (const char* prefix : {"fd:", "telnet:", "telnet-quiet:"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(prefix) + " " + c.name);
      SocketPeer s;
      auto line = OpenLineByName(prefix + std::to_string(s.door()));
      std::string typed;
      for (const std::string& piece : c.pieces) {
        ASSERT_TRUE(s.CallerSends(piece));
        typed += Received(*line);
      }
      EXPECT_EQ(typed, c.typed);
    }
  }
}

// What the client sends after the door's offers, in pieces read one at a
// time, then a key; what the door sends back, and the key it reads.
struct ClientCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string answers;
};
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class TelnetClient : public ::testing::TestWithParam<ClientCase> {};

// Sends the case's pieces and a key; the key alone is read, and the door's
// answers are those of the case.
void ExpectAnswers(const ClientCase& c, Line& line, const SocketPeer& s) {
  std::string typed;
  for (const std::string& piece : c.pieces) {
    ASSERT_TRUE(s.CallerSends(piece));
    typed += Received(line);
  }
  ASSERT_TRUE(s.CallerSends("D"));
  typed += Received(line);
  EXPECT_EQ(typed, "D");
  EXPECT_EQ(s.CallerReceives(), c.answers);
}

TEST_P(TelnetClient, NeverSetsOffALoop) {
  const ClientCase& c = GetParam();
  SocketPeer s;
  auto line = OpenLineByName("telnet:" + std::to_string(s.door()));
  ASSERT_TRUE(line->Initialise());
  ASSERT_EQ(s.CallerReceives(), kOffers);
  ExpectAnswers(c, *line, s);
}

std::string Join(std::initializer_list<const char*> commands) {
  std::string all;
  for (const char* command : commands) all += command;
  return all;
}

// Every byte of a text as a piece of its own.
std::vector<std::string> OneByOne(const std::string& text) {
  std::vector<std::string> pieces;
  for (const char b : text) pieces.emplace_back(1, b);
  return pieces;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetClient,
    ::testing::Values(
        ClientCase{"Agrees", {Join({kDoEcho, kDoSga, kWillSga})}, ""},
        ClientCase{"AgreesTwice", {Join({kDoEcho, kDoSga, kWillSga}), Join({kDoEcho, kDoSga, kWillSga})}, ""},
        // A client that agrees with a request of its own, the way some open.
        ClientCase{"AgreesWithItsOwnRequests", {Join({kWillSga, kDoSga, kDoEcho, kWillSga, kDoSga})}, ""},
        ClientCase{"Refuses", {Join({kDontEcho, kDontSga, kWontSga}), Join({kDontEcho, kDontSga, kWontSga})}, ""},
        ClientCase{"AgreesThenTurnsEchoOff", {Join({kDoEcho, kDoSga, kWillSga}), kDontEcho, kDontEcho}, kWontEcho},
        // The door does the echoing: a client's offer to echo is refused.
        ClientCase{"OffersToEcho", {Join({kDoEcho, kDoSga, kWillSga}), kWillEcho, kWontEcho}, kDontEcho},
        ClientCase{"AsksForOptionsTheDoorLacks",
                   {"\xff\xfb\x18", "\xff\xfb\x1f", Bytes("\xff\xfd\x00"), "\xff\xfc\x18"},
                   Join({"\xff\xfe\x18", "\xff\xfe\x1f"}) + Bytes("\xff\xfc\x00")},
        ClientCase{"AnswersSplitAcrossReads", OneByOne(Join({kDoEcho, kDoSga, "\xff\xfb\x18", kWillSga})),
                   "\xff\xfe\x18"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A client on a line whose host has made the door's agreement with it: what
// the client sends once the door has the line, in pieces read one at a time,
// and what the door answers. Answers to the host's offers that come late are
// agreements already made and get none; whatever the client asks of its
// own is answered once.
class QuietTelnetClient : public ::testing::TestWithParam<ClientCase> {};

TEST_P(QuietTelnetClient, TakesTheHostsAgreementAsMade) {
  const ClientCase& c = GetParam();
  SocketPeer s;
  auto line = OpenLineByName("telnet-quiet:" + std::to_string(s.door()));
  ASSERT_TRUE(line->Initialise());
  ExpectAnswers(c, *line, s);
}

constexpr char kWillNaws[] = "\xff\xfb\x1f";
constexpr char kWontNaws[] = "\xff\xfc\x1f";
constexpr char kDontNaws[] = "\xff\xfe\x1f";

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietTelnetClient,
    ::testing::Values(ClientCase{"LateAnswersToTheHostsOffers", {Join({kDoEcho, kDoSga, kWillSga})}, ""},
                      ClientCase{"LateAnswersSplitAcrossReads", OneByOne(Join({kDoEcho, kDoSga, kWillSga})), ""},
                      ClientCase{
                          "LateAnswersTwice", {Join({kWillSga, kDoEcho}), Join({kDoSga, kDoEcho, kWillSga})}, ""},
                      // The window size, which the host may have asked for: the door has
                      // no use for it, refuses once, and takes the client's WONT quietly.
                      ClientCase{"ALateOfferOfTheWindowSize", {Join({kDoEcho, kWillNaws}), kWontNaws}, kDontNaws},
                      // A client that refused the host's offers: each refusal turns off
                      // what the door took as on, and is acknowledged once, which the
                      // client, with the option off already, does not answer.
                      ClientCase{"LateRefusals",
                                 {Join({kDontEcho, kDontSga, kWontSga}), Join({kDontEcho, kDontSga, kWontSga})},
                                 Join({kWontEcho, kWontSga, kDontSga})},
                      ClientCase{"TurnsEchoOff", {kDontEcho, kDontEcho}, kWontEcho},
                      ClientCase{"OffersToEcho", {kWillEcho, kWontEcho}, kDontEcho}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The client's answers to the host's offers wait on the socket when the door
// starts: they are taken, answered with nothing, and the first bytes the
// client gets are the door's screen.
TEST(TelnetLine, AQuietLineTakesAnswersWaitingAtTheStart) {
  SocketPeer s;
  ASSERT_TRUE(s.CallerSends(Join({kDoEcho, kDoSga, kWillSga})));
  auto line = OpenLineByName("telnet-quiet:" + std::to_string(s.door()));
  ASSERT_TRUE(line->CarrierDetect());
  ASSERT_TRUE(line->Initialise());
  EXPECT_EQ(Received(*line), "");
  line->Send("screen");
  EXPECT_EQ(s.CallerReceives(), "screen");
}

// A host that began the negotiation itself and handed the line over before
// the client's answers came: the door agrees to what the client asks for,
// and its own offers leave out what is agreed already.
TEST(TelnetLine, AnswersThatArriveBeforeTheDoorTakesTheLine) {
  SocketPeer s;
  auto line = OpenLineByName("telnet:" + std::to_string(s.door()));
  ASSERT_TRUE(s.CallerSends(Join({kDoEcho, kWillSga})));
  EXPECT_EQ(Received(*line), "");
  EXPECT_EQ(s.CallerReceives(), Join({kWillEcho, kDoSga}));
  ASSERT_TRUE(line->Initialise());
  EXPECT_EQ(s.CallerReceives(), kWillSga);
  ASSERT_TRUE(s.CallerSends(Join({kDoSga, kDoEcho, kWillSga})));
  EXPECT_EQ(Received(*line), "");
  EXPECT_EQ(s.CallerReceives(), "");
}

}  // namespace
}  // namespace horasafe
