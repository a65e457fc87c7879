// Calls whose caller is gone: a line the host handed over whose other end
// had already hung up when the door started, and a call at the local console
// whose terminal hangs up at the menu. Either ends at once as a lost carrier,
// with nothing written, instead of waiting out the inactivity time.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe {
namespace {

using testing::BankRecordBytes;
using testing::Caller;
using testing::ChildDescriptor;
using testing::HeaderBytes;
using testing::kBankFile;
using testing::kLog;
using testing::kUserFile;
using testing::Plain;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::PtyPair;
using testing::SessionCall;
using testing::SocketPair;

constexpr char kLostCarrier[] = "! BNK  John Smith - Lost Carrier in HoraSafe v2.14.";

// John Smith with an account of 20 minutes; the door is started with the log on.
class CallerGone : public SessionCall {
 protected:
  void SetUp() override {
    SessionCall::SetUp();
    user = Caller().str();
    bank = HeaderBytes(5) + BankRecordBytes(user.substr(0, 36), 20, 3);
    dir.Write(kUserFile, user);
    dir.Write(kBankFile, bank);
  }

  ProgramRun Door() const {
    ProgramRun run;
    run.path = testing::BuildDir() + "/HoraSafe";
    run.args = {std::string("/L") + kLog};
    run.cwd = dir.path().string();
    run.timeout = std::chrono::seconds(15);
    return run;
  }

  // The door with its standard input and output on descriptor 3, as a host
  // that runs doors over stdio starts it.
  ProgramRun DoorOnStandardStreams(int fd) const {
    ProgramRun run = Door();
    run.args.insert(run.args.begin(), {"-c", "exec \"$0\" \"$@\" <&3 >&3 3>&-", run.path});
    run.path = "/bin/sh";
    run.env = {"HORASAFE_COM1=stdio"};
    run.descriptors = {ChildDescriptor::Give(3, fd)};
    return run;
  }

  void ExpectEndedAsALostCarrier(const ProgramResult& result) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(dir.Read(kUserFile), user);
    EXPECT_EQ(dir.Read(kBankFile), bank);
  }

  std::vector<std::string> Log() const { return testing::LogLines(dir.Read(kLog)); }

  std::string user;
  std::string bank;
};

// How the host hands over the line whose caller has gone.
enum class Handed { Descriptor, StandardStreams, PtyStandardStreams };

struct GoneCase {
  const char* name;
  Handed handed;
  const char* line_name;  // HORASAFE_COM1, for a descriptor
};
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class LineGoneBeforeTheStart : public CallerGone, public ::testing::WithParamInterface<GoneCase> {};

// A socket line closed before the door starts: the door ends within a
// second, the log says the carrier was lost, the last-user file and the
// bank are unchanged.
TEST_P(LineGoneBeforeTheStart, EndsAtOnceAsALostCarrierAndChangesNothing) {
  const GoneCase& c = GetParam();
  SocketPair socket;
  PtyPair pty;
  ProgramRun run;
  if (c.handed == Handed::PtyStandardStreams) {
    pty.CloseMaster();  // the caller's terminal has hung up
    run = DoorOnStandardStreams(pty.slave());
  } else {
    ASSERT_TRUE(::send(socket.caller, "Q", 1, 0) == 1);  // a key typed just before the hang-up
    ::shutdown(socket.caller, SHUT_RDWR);
    if (c.handed == Handed::StandardStreams) {
      run = DoorOnStandardStreams(socket.door);
    } else {
      run = Door();
      run.env = {std::string("HORASAFE_COM1=") + c.line_name};
      run.descriptors = {ChildDescriptor::Give(3, socket.door)};
    }
  }
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult result = testing::RunProgram(run);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  ExpectEndedAsALostCarrier(result);
  EXPECT_EQ(Log(), (std::vector<std::string>{kLostCarrier, ""}));
}

INSTANTIATE_TEST_SUITE_P(Lines, LineGoneBeforeTheStart,
                         ::testing::Values(GoneCase{"Socket", Handed::Descriptor, "fd:3"},
                                           GoneCase{"Telnet", Handed::Descriptor, "telnet:3"},
                                           GoneCase{"TelnetQuietAuto", Handed::Descriptor, "telnet-quiet:auto"},
                                           GoneCase{"StdioOnASocket", Handed::StandardStreams, ""},
                                           GoneCase{"StdioOnAPtyWhoseMasterIsClosed", Handed::PtyStandardStreams, ""}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A call at the local console, a terminal that hangs up at the menu: the
// call ends promptly as a lost carrier, writing nothing, instead of waiting
// out the 60 seconds of inactivity.
TEST_F(CallerGone, AConsoleThatHangsUpAtTheMenuEndsTheCall) {
  PtyPair pty;
  ProgramRun run = Door();
  run.env = {"HORASAFE_COM1=none"};
  run.stdin_path = pty.slave_name();
  run.stdout_path = pty.slave_name();
  std::chrono::steady_clock::time_point hung_up{};
  std::string screen;
  std::thread terminal([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Plain(screen).find("Q)uit ? ") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
      screen += pty.Read(100);
    }
    hung_up = std::chrono::steady_clock::now();
    pty.CloseMaster();
  });
  const ProgramResult result = testing::RunProgram(run);
  const auto ended = std::chrono::steady_clock::now();
  terminal.join();
  ASSERT_NE(Plain(screen).find("Q)uit ? "), std::string::npos) << "the menu never came\n" << Plain(screen);
  EXPECT_LT(ended - hung_up, std::chrono::seconds(2));
  ExpectEndedAsALostCarrier(result);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(log.end() - 3, log.end()),
      (std::vector<std::string>{kLostCarrier, "+ BNK  OnToday = 20, Remains = 45, Online = 0, Balance = 20.", ""}));
}

}  // namespace
}  // namespace horasafe
