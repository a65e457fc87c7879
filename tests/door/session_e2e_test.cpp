// The caller's session as the host starts it: build/HoraSafe in a scratch
// folder with a real last-user file, bank data file and log, the caller at
// the local console (keys from a file or typed on a terminal) or on a line
// handed over as descriptor 3. The caller answers each prompt only once it
// is on the screen, since the menu and the amount prompts drop whatever was
// typed ahead on the line.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe {
namespace {

using testing::Answer;
using testing::BankRecordBytes;
using testing::Caller;
using testing::CallResult;
using testing::Count;
using testing::ExpectFirstDepositOfTen;
using testing::FieldOf;
using testing::FirstDepositOfTenScreen;
using testing::HangUpAfter;
using testing::HasLine;
using testing::HeaderBytes;
using testing::IsDateTimeText;
using testing::kActivityAt;
using testing::kBalanceAt;
using testing::kBankFile;
using testing::kLastVisitAt;
using testing::kLog;
using testing::kRecord;
using testing::kTimeRemainingAt;
using testing::kTodayNetAt;
using testing::kUserFile;
using testing::LastVisitOf;
using testing::Plain;
using testing::Put16;
using testing::RecordOf;
using testing::Seat;
using testing::SeatName;
using testing::SessionCall;
using testing::UserBytes;
using testing::WithoutDates;
using testing::WithoutLocalReports;

// The caller's record: offsets of the fields the door changes.
constexpr std::size_t kDownloadsAt = 170;
constexpr std::size_t kDownloadsCopyAt = 210;
// ---------------------------------------------------------------------------
// The road of one call: a caller without an account deposits 10 minutes and
// quits; there is no bank data file yet.

class SessionRoad : public SessionCall, public ::testing::WithParamInterface<Seat> {};

TEST_P(SessionRoad, DepositTenThenQuit) {
  const Seat seat = GetParam();
  const std::string user = Caller().str();
  dir.Write(kUserFile, user);
  const CallResult r = Run(seat, {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}});

  ExpectFirstDepositOfTen(dir, user);

  EXPECT_EQ(WithoutDates(r.caller(seat)), FirstDepositOfTenScreen());
  // The local reports stay on the local screen; the local screen mirrors
  // the line byte for byte.
  EXPECT_NE(Plain(r.local).find(" Creating Horasafe.Dat\n"), std::string::npos);
  if (seat == Seat::Line) {
    EXPECT_EQ(r.line.find("Creating"), std::string::npos);
    EXPECT_EQ(r.line.find("Can't Open"), std::string::npos);
    EXPECT_EQ(WithoutLocalReports(r.local), r.line);
  }
}

INSTANTIATE_TEST_SUITE_P(Seats, SessionRoad, ::testing::Values(Seat::KeyFile, Seat::Keyboard, Seat::Line),
                         [](const ::testing::TestParamInfo<Seat>& param_info) { return SeatName(param_info.param); });

// ---------------------------------------------------------------------------
// Existing accounts: a bank data file with the header and John Smith's
// account, whose name field is the caller's own 36 bytes.

class SessionAccount : public SessionCall {
 protected:
  void Open(const UserBytes& caller, int balance, int today_net = 0, std::uint8_t activity = 0) {
    user = caller.str();
    bank = HeaderBytes(5) + BankRecordBytes(user.substr(0, 36), balance, today_net, activity);
    dir.Write(kUserFile, user);
    dir.Write(kBankFile, bank);
  }
  // The account as written back: the fields given, the last visit of now.
  void ExpectAccount(int balance, int today_net, std::uint8_t activity) {
    const std::string now = dir.Read(kBankFile);
    ASSERT_EQ(now.size(), 2 * kRecord);
    EXPECT_EQ(FieldOf(now, 0, kBalanceAt), 6) << "the header counts the pass";
    std::string expected = Put16(Put16(RecordOf(bank, 1), kBalanceAt, balance), kTodayNetAt, today_net);
    expected[kActivityAt] = static_cast<char>(activity);
    const std::string visit = LastVisitOf(RecordOf(now, 1));
    EXPECT_TRUE(IsDateTimeText(visit)) << visit;
    expected.replace(kLastVisitAt, 19, visit + std::string(19 - visit.size(), '\0'));
    EXPECT_EQ(RecordOf(now, 1), expected);
  }
  void ExpectFilesUnchanged() {
    EXPECT_EQ(dir.Read(kBankFile), bank);
    EXPECT_EQ(dir.Read(kUserFile), user);
  }
  std::vector<std::string> MoneyLines() {
    std::vector<std::string> lines;
    for (const std::string& line : Log()) {
      if (line.starts_with("= ") || line.find("Download") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  std::string user;
  std::string bank;
};

// A withdrawal is cut to the day's ceiling: the daily limit of the caller's
// level less the time used today, the time left and the time online in this
// call; a host event lowers the ceiling so that no withdrawn minute reaches
// past its start.
struct WithdrawalCase {
  const char* name;
  bool event;          // an EVENT 30 minutes from now
  int time_remaining;  // the balance is 50, 20 minutes online today, limit 60
  const char* typed;
  int most;  // the ceiling shown (before an event's minute rollover)
  bool cut;  // the amount is cut to the ceiling, with the caller told so
};
void PrintTo(const WithdrawalCase& c, std::ostream* os) { *os << c.name; }

class SessionWithdrawal : public SessionAccount, public ::testing::WithParamInterface<WithdrawalCase> {};

// The time of day in `minutes` minutes, as hh:mm.
std::string ClockIn(int minutes) {
  const std::time_t then = std::time(nullptr) + std::time_t{minutes} * 60;
  std::tm t{};
  localtime_r(&then, &t);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
  return text;
}

TEST_P(SessionWithdrawal, TakesAtMostTheCeiling) {
  const WithdrawalCase& c = GetParam();
  std::string config = "NORMAL 60 0\r\n";
  const std::string event_time = ClockIn(30);
  if (c.event) config += "EVENT " + event_time + "\r\n";
  dir.Write("HORASAFE.CFG", config);
  // Five minutes given away today: the activity byte's low bits stay.
  Open(Caller().TimeRemaining(c.time_remaining), 50, 3, 0x05);
  // Without a ceiling W is ignored like any key the menu does not offer.
  const CallResult r = Run(Seat::KeyFile, {{"", "W"}, {"", c.most > 0 ? std::string(c.typed) + "\r" : ""}, {"", "Q"}});
  const std::string screen = Plain(r.local);
  const std::vector<std::string> log = Log();

  int most = c.most;
  if (c.event) {
    // The event is 30 minutes away, or 29 when the minute turned since the
    // test read the clock.
    int starts_in = 0;
    const std::string prefix = "+ BNK  EVENT " + event_time + ", starts in ";
    for (const std::string& line : log) {
      if (line.starts_with(prefix)) starts_in = std::stoi(line.substr(prefix.size()));
    }
    ASSERT_TRUE(starts_in == 30 || starts_in == 29) << ::testing::PrintToString(log);
    most = std::max(starts_in - c.time_remaining, 0);
    EXPECT_TRUE(HasLine(
        log, prefix + std::to_string(starts_in) + " mins. " +
                 (most > 0 ? "Max. Withdrawal " + std::to_string(most) + "." : std::string("Online at EVENT start?"))))
        << ::testing::PrintToString(log);
    EXPECT_NE(screen.find(" BBS event scheduled. "), std::string::npos) << screen;
  }
  if (most == 0) {
    // W is not offered and the key is ignored; the caller quits.
    EXPECT_NE(screen.find(" BBS event scheduled.  No Withdrawals Allowed.\n\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" D)eposit, Q)uit ? Q"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Withdraw how many"), std::string::npos) << screen;
    ExpectFilesUnchanged();
    EXPECT_EQ(MoneyLines(), std::vector<std::string>{});
    return;
  }
  EXPECT_NE(screen.find(" Maximum withdrawal is " + std::to_string(most) + " Minutes.\n\n"), std::string::npos)
      << screen;
  const int typed = std::stoi(c.typed);
  const int booked = c.cut ? most : typed;
  EXPECT_EQ(screen.find(" You can only Withdraw ") != std::string::npos, c.cut) << screen;
  if (c.cut) {
    EXPECT_NE(screen.find(" You can only Withdraw " + std::to_string(most) + " minutes. Pay attention !"),
              std::string::npos)
        << screen;
  }
  const int remaining = c.time_remaining + booked;
  ExpectAccount(50 - booked, 3 - booked, 0x45);
  EXPECT_EQ(dir.Read(kUserFile), Put16(user, kTimeRemainingAt, remaining));
  EXPECT_EQ(MoneyLines(), std::vector<std::string>{"= BNK  Withdrew " + std::to_string(booked) +
                                                   " min. Time Remaining = " + std::to_string(remaining) +
                                                   ", Balance = " + std::to_string(50 - booked) + "."});
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionWithdrawal,
                         ::testing::Values(WithdrawalCase{"WithinTheDailyLimit", false, 25, "10", 15, false},
                                           WithdrawalCase{"CutToTheDailyLimit", false, 25, "30", 15, true},
                                           WithdrawalCase{"CutByTheEvent", true, 25, "10", 5, true},
                                           WithdrawalCase{"NoneBeforeTheEvent", true, 35, "10", 0, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ByteBank: account minutes lower the day's downloads at the caller's line
// speed (2400 bits per second: 13.09 Kbytes a minute, 39 minutes for 500
// Kbytes). A record longer than 180 bytes, by its size byte, carries a copy
// of the downloads at offset 210; a longer file whose size byte says nothing
// is a 180-byte record.
struct ByteBankCase {
  const char* name;
  std::size_t size;
  std::uint8_t size_units;  // the size byte at offset 161
  const char* typed;
  int booked;
  int downloads_after;
  bool copy;  // the copy at offset 210 follows
};
void PrintTo(const ByteBankCase& c, std::ostream* os) { *os << c.name; }

class SessionByteBank : public SessionAccount, public ::testing::WithParamInterface<ByteBankCase> {};

TEST_P(SessionByteBank, LowersTheDownloads) {
  const ByteBankCase& c = GetParam();
  Open(Caller(c.size).DownloadsToday(500).U8(161, c.size_units), 50, 3);
  const CallResult r = Run(Seat::KeyFile, {{"", "B"}, {"", std::string(c.typed) + "\r"}, {"", "Q"}});
  const std::string screen = Plain(r.local);
  EXPECT_NE(screen.find(" Downloads of 500 Kbytes.  1 minute erases 13.09 Kbytes.\n\n"
                        " 39 minutes erases 500 Kbytes. Withdraw how many MINUTES ? " +
                        std::string(c.typed) + "\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find(" You only need 39 minutes !") != std::string::npos, c.booked != std::stoi(c.typed)) << screen;

  // The time remaining and the day's net minutes stay.
  ExpectAccount(50 - c.booked, 3, 0x80);
  std::string expected = Put16(user, kDownloadsAt, c.downloads_after);
  if (c.copy) expected = Put16(expected, kDownloadsCopyAt, c.downloads_after);
  EXPECT_EQ(dir.Read(kUserFile), expected);
  EXPECT_EQ(MoneyLines(), (std::vector<std::string>{
                              "+ BNK  User had a Daily Download amount of 500 Kbytes.",
                              "= BNK  Withdrew " + std::to_string(c.booked) +
                                  " min. Downloads = " + std::to_string(c.downloads_after) +
                                  " Kb. Balance = " + std::to_string(50 - c.booked) + ".",
                          }));
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionByteBank,
                         ::testing::Values(ByteBankCase{"ShortRecord", 180, 0, "10", 10, 370, false},
                                           ByteBankCase{"LongRecordKeepsTheCopy", 240, 12, "10", 10, 370, true},
                                           ByteBankCase{"LongFileShortSizeByte", 240, 0, "10", 10, 370, false},
                                           ByteBankCase{"CutToTheMinutesNeeded", 240, 12, "45", 39, 0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// An amount the door refuses changes nothing: the account, the header and
// the caller's record stay as they are on disk, and the menu comes again.
// 30 minutes remain, 20 are on the account, 100 Kbytes downloaded.
struct RefusedCase {
  const char* name;
  char action;
  const char* typed;
  const char* message;  // empty: refused without a word
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SessionRefusedAmount : public SessionAccount, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SessionRefusedAmount, ChangesNothing) {
  const RefusedCase& c = GetParam();
  Open(Caller().TimeRemaining(30).DownloadsToday(100), 20, 3);
  const CallResult r =
      Run(Seat::KeyFile, {{"", std::string(1, c.action)}, {"", std::string(c.typed) + "\r"}, {"", "Q"}});
  const std::string screen = Plain(r.local);
  const std::string prompt = std::string(c.action == 'B' ? " MINUTES ? " : "how many ? ") + c.typed;
  const std::size_t typed_at = screen.find(prompt);
  ASSERT_NE(typed_at, std::string::npos) << screen;
  const std::size_t next_pass = screen.find(" +------", typed_at);
  ASSERT_NE(next_pass, std::string::npos) << "no menu after the refusal\n" << screen;
  const std::string reply = screen.substr(typed_at + prompt.size(), next_pass - typed_at - prompt.size());
  if (*c.message == '\0') {
    EXPECT_EQ(reply.find_first_not_of('\n'), std::string::npos) << reply;
  } else {
    EXPECT_NE(reply.find(c.message), std::string::npos) << reply;
  }
  EXPECT_EQ(Count(screen, " 20 Min. OnToday,  30 Min. Remain.  20 Min. on Account."), 3u) << screen;
  ExpectFilesUnchanged();
  EXPECT_EQ(MoneyLines(), std::vector<std::string>{});
}

constexpr char kNoTime[] = " You don't have that much time !";
constexpr char kStealDeposit[] = " Deposits unavailable at this time. Are you trying to steal ?";
constexpr char kStealWithdrawal[] = " Withdrawal unavailable at this time. Are you trying to steal ?";

INSTANTIATE_TEST_SUITE_P(Cases, SessionRefusedAmount,
                         ::testing::Values(RefusedCase{"DepositTooLong", 'D', "12345", ""},
                                           RefusedCase{"DepositOfTenInFiveCharacters", 'D', "00010", ""},
                                           RefusedCase{"DepositNotANumber", 'D', "1x", ""},
                                           RefusedCase{"DepositOfNothing", 'D', "", ""},
                                           RefusedCase{"DepositOfZero", 'D', "0", ""},
                                           RefusedCase{"DepositNegative", 'D', "-5", kStealDeposit},
                                           RefusedCase{"DepositAboveTheTimeRemaining", 'D', "31", kNoTime},
                                           RefusedCase{"WithdrawalOfFiveInFiveCharacters", 'W', "00005", ""},
                                           RefusedCase{"WithdrawalNotANumber", 'W', "abc", ""},
                                           RefusedCase{"WithdrawalNegative", 'W', "-5", kStealWithdrawal},
                                           RefusedCase{"WithdrawalAboveTheBalance", 'W', "21", kNoTime},
                                           RefusedCase{"ByteBankOfZero", 'B', "0", ""},
                                           RefusedCase{"ByteBankNegative", 'B', "-1", kStealWithdrawal},
                                           RefusedCase{"ByteBankAboveTheBalance", 'B', "21", kNoTime}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The call ends without a Q: the caller hangs up, or stays idle past
// INACTIVITY, at the menu, at an amount prompt or in the help text. The
// account holds 20 minutes.
struct EndCase {
  const char* name;
  bool idle;  // INACTIVITY 1; otherwise the caller hangs up
  std::vector<Answer> answers;
  int balance_after;
  int remaining_after;
  bool account_written;  // the pass that chose an action writes the account
  bool caller_written;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SessionEnd : public SessionAccount, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEnd, LogsWhyTheCallEnded) {
  const EndCase& c = GetParam();
  std::string help;
  for (int n = 1; n <= 50; ++n) help += "Help line " + std::to_string(n) + "\r\n";
  dir.Write("HELP.TXT", help);
  dir.Write("HORASAFE.CFG", std::string("HELP_FILE HELP.TXT\r\n") + (c.idle ? "INACTIVITY 1\r\n" : ""));
  Open(Caller(), 20, 3);
  const auto started = std::chrono::steady_clock::now();
  Run(Seat::Line, c.answers);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));

  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  const std::string why = c.idle ? "! BNK  John Smith - Inactivity Time Exceeded. (1 secs)."
                                 : "! BNK  John Smith - Lost Carrier in HoraSafe v2.14.";
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{why,
                                      "+ BNK  OnToday = 20, Remains = " + std::to_string(c.remaining_after) +
                                          ", Online = 0, Balance = " + std::to_string(c.balance_after) + ".",
                                      ""}));
  const int deposited = c.balance_after - 20;
  EXPECT_EQ(MoneyLines(), deposited == 0
                              ? std::vector<std::string>{}
                              : std::vector<std::string>{"= BNK  Deposits " + std::to_string(deposited) +
                                                         " min. Time Remaining = " + std::to_string(c.remaining_after) +
                                                         ", Balance = " + std::to_string(c.balance_after) + "."});
  if (c.account_written) {
    ExpectAccount(c.balance_after, 3 + deposited, 0x00);
  } else {
    EXPECT_EQ(dir.Read(kBankFile), bank);
  }
  EXPECT_EQ(dir.Read(kUserFile), c.caller_written ? Put16(user, kTimeRemainingAt, c.remaining_after) : user);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionEnd,
    ::testing::Values(
        EndCase{"HangUpAtTheMenu", false, {HangUpAfter("Q)uit ? ")}, 20, 45, false, false},
        // What was typed before the line dropped is the amount.
        EndCase{"HangUpWhileTypingAnAmount",
                false,
                {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "5"}, HangUpAfter("5")},
                25,
                40,
                true,
                true},
        // The listing ends, and the call with it, without waiting for Enter.
        EndCase{
            "HangUpAtTheMorePrompt", false, {{"Q)uit ? ", "H"}, HangUpAfter("More [Y,n,=] ? ")}, 20, 45, false, false},
        EndCase{"IdleAtTheMenu", true, {}, 20, 45, false, false},
        // The amount whose time ran out is not booked.
        EndCase{"IdleAtAnAmountPrompt", true, {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "5"}}, 20, 45, true, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With hot keys off a menu key waits for Enter: Backspace instead cancels
// the choice with nothing new shown, and the next key is taken; other keys
// are ignored.
struct HotKeysOffCase {
  const char* name;
  const char* keys;
  const char* shown;  // what follows the first menu
  bool deposited;     // 10 minutes
};
void PrintTo(const HotKeysOffCase& c, std::ostream* os) { *os << c.name; }

class SessionHotKeysOff : public SessionAccount, public ::testing::WithParamInterface<HotKeysOffCase> {};

TEST_P(SessionHotKeysOff, MenuKeyWaitsForEnter) {
  const HotKeysOffCase& c = GetParam();
  Open(Caller().Options(0x00), 20, 3);
  const CallResult r = Run(Seat::KeyFile, {{"", c.keys}});
  const std::string screen = Plain(r.local);
  const std::string menu = " D)eposit, W)ithdraw, Q)uit ? ";
  const std::size_t at = screen.find(menu);
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(at + menu.size(), std::string_view(c.shown).size()), c.shown) << screen;
  if (c.deposited) {
    ExpectAccount(30, 13, 0x00);
    EXPECT_EQ(dir.Read(kUserFile), Put16(user, kTimeRemainingAt, 35));
  } else {
    ExpectFilesUnchanged();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionHotKeysOff,
    ::testing::Values(HotKeysOffCase{"BackspaceCancelsTheChoice", "W\bD\r10\rQ\r", "W\b \bD\n\n You have 45 minutes.",
                                     true},
                      HotKeysOffCase{"BackspaceThenQuit", "D\bQ\r", "D\b \bQ\n\n 20 Min. OnToday", false},
                      HotKeysOffCase{"OtherKeysAreIgnored", "DX\r10\rQ\r", "D\n\n You have 45 minutes.", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Colour on the caller's line: ANSI as the colour settings give it, AVATAR
// codes for an AVATAR caller (the local screen keeps ANSI), and no codes at
// all for a caller whose record asks for neither.
struct GraphicsCase {
  const char* name;
  std::uint8_t video;
  bool avatar;
  bool colour;
};
void PrintTo(const GraphicsCase& c, std::ostream* os) { *os << c.name; }

class SessionGraphics : public SessionCall, public ::testing::WithParamInterface<GraphicsCase> {};

TEST_P(SessionGraphics, ColourOnTheLine) {
  const GraphicsCase& c = GetParam();
  dir.Write(kUserFile, Caller().Video(c.video).str());
  const CallResult r = Run(Seat::Line, {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "5\r"}, {"Q)uit ? ", "Q"}});
  const std::string mirror = WithoutLocalReports(r.local);
  EXPECT_EQ(Plain(r.line), Plain(mirror));
  EXPECT_NE(Plain(r.line).find(" You have 45 minutes. Deposit how many ? 5\n"), std::string::npos) << Plain(r.line);
  EXPECT_EQ(mirror.find('\x16'), std::string::npos);
  if (!c.colour) {
    EXPECT_EQ(r.line.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.line.find('\x16'), std::string::npos);
    EXPECT_EQ(mirror.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.line, mirror);
    return;
  }
  // Cyan, yellow and the blinking bright magenta of the prompt.
  EXPECT_NE(mirror.find("\x1b[0;0;36;40m Opening a new account."), std::string::npos);
  EXPECT_NE(mirror.find("\x1b[0;1;33;40m D\x1b[0;0;36;40m)eposit,"), std::string::npos);
  EXPECT_NE(mirror.find("\x1b[5;1;35;40m? \x1b[0;0;37;40m"), std::string::npos);
  if (!c.avatar) {
    EXPECT_EQ(r.line, mirror);
    return;
  }
  EXPECT_EQ(r.line.find('\x1b'), std::string::npos);
  EXPECT_NE(r.line.find("\x16\x01\x03 Opening a new account."), std::string::npos);
  EXPECT_NE(r.line.find("\x16\x01\x0e D\x16\x01\x03)eposit,"), std::string::npos);
  EXPECT_NE(r.line.find("\x16\x01\x0d\x16\x02? \x16\x01\x07"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionGraphics,
                         ::testing::Values(GraphicsCase{"Ansi", 0x20, false, true},
                                           GraphicsCase{"Avatar", 0x04, true, true},
                                           GraphicsCase{"AnsiAndAvatar", 0x24, true, true},
                                           GraphicsCase{"Neither", 0x00, false, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The help text a screen at a time: a 24-line screen shows 22 lines of a
// 50-line help file between More prompts. Y or Enter goes on, N ends the
// listing, = runs on until a key is pressed, and a caller idle at the More
// prompt ends only the listing, not the call.
struct HelpCase {
  const char* name;
  const char* keys;
  std::vector<int> pauses;  // the help lines a More prompt follows
  int last_shown;
  bool press_enter;  // the listing ran to its end: "Press ENTER to continue."
  bool idle;         // INACTIVITY 1
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class SessionHelp : public SessionAccount, public ::testing::WithParamInterface<HelpCase> {};

std::string HelpLine(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Help line %02d", n);
  return text;
}

TEST_P(SessionHelp, PausesEveryScreen) {
  const HelpCase& c = GetParam();
  std::string help;
  for (int n = 1; n <= 50; ++n) help += HelpLine(n) + "\r\n";
  dir.Write("HELP.TXT", help);
  dir.Write("HORASAFE.CFG", std::string("HELP_FILE HELP.TXT\r\n") + (c.idle ? "INACTIVITY 1\r\n" : ""));
  Open(Caller(), 20, 3);
  const CallResult r = Run(Seat::KeyFile, {{"", c.keys}});
  const std::string screen = Plain(r.local);

  std::vector<int> pauses;
  for (int n = 1; n <= 50; ++n) {
    const bool shown = screen.find(HelpLine(n) + "\n") != std::string::npos;
    EXPECT_EQ(shown, n <= c.last_shown) << HelpLine(n) << "\n" << screen;
    if (screen.find(HelpLine(n) + "\n\n More [Y,n,=] ? ") != std::string::npos) pauses.push_back(n);
  }
  EXPECT_EQ(pauses, c.pauses) << screen;
  EXPECT_EQ(Count(screen, " More [Y,n,=] ? "), c.pauses.size()) << screen;
  EXPECT_EQ(screen.find(" Press ENTER to continue. ") != std::string::npos, c.press_enter) << screen;
  // The caller is back at the menu afterwards.
  EXPECT_EQ(Count(screen, " D)eposit, W)ithdraw, H)elp, Q)uit ? "), 2u) << screen;
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(HasLine(log, "+ BNK  John Smith - is displaying the HELP file.")) << ::testing::PrintToString(log);
  EXPECT_EQ(HasLine(log, "! BNK  John Smith - Inactivity Time Exceeded. (1 secs)."), c.idle)
      << ::testing::PrintToString(log);
  ExpectFilesUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionHelp,
                         ::testing::Values(HelpCase{"YesAtEachPause", "HYY\rQ", {22, 44}, 50, true, false},
                                           HelpCase{"EnterAtEachPause", "H\r\r\rQ", {22, 44}, 50, true, false},
                                           HelpCase{"NoEndsTheListing", "HNQ", {22}, 22, false, false},
                                           // The key that stops the run brings the prompt at once.
                                           HelpCase{"NonStopUntilAKey", "H=xYY\rQ", {22, 23, 45}, 50, true, false},
                                           HelpCase{"IdleAtThePause", "H", {22}, 22, false, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace horasafe
