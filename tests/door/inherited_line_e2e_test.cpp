// A call as today's Maximus host on Linux makes it: the host hands the
// caller's socket to build/HoraSafe at a number of its own choosing (8 here),
// has negotiated telnet with the caller's client itself, and the client's
// answers to the host's offers are still on their way when the door starts.
// With HORASAFE_COM1=telnet-quiet:auto the door finds the socket, sends no
// telnet command of its own, and books a deposit of 10 as on any line.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"
#include "tests/support/stray_descriptors.hpp"

namespace horasafe::testing {
namespace {

// The client's answers to the host's WILL ECHO, WILL SGA and DO SGA.
constexpr char kLateAnswers[] = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03";  // DO ECHO, DO SGA, WILL SGA

class InheritedLineCall : public SessionCall {};

TEST_F(InheritedLineCall, ADepositOverTheSocketAtEightOnAQuietTelnetLine) {
  const std::string user = Caller().str();
  dir.Write(kUserFile, user);
  const SocketPair line;
  ASSERT_EQ(::write(line.caller, kLateAnswers, sizeof kLateAnswers - 1), static_cast<ssize_t>(sizeof kLateAnswers - 1));
  CallerScript script({{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}}, line.caller,
                      std::chrono::milliseconds(60));
  ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.args = {std::string("/L") + kLog};
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=telnet-quiet:auto"};
  run.descriptors = {ChildDescriptor::Give(8, line.door)};
  const std::vector<ChildDescriptor> stray = StrayDescriptorsClosed(run.descriptors);
  run.descriptors.insert(run.descriptors.end(), stray.begin(), stray.end());
  run.watched = {{line.caller, [&script](std::string_view b) { script.Seen(b); }}};
  run.timeout = std::chrono::seconds(15);
  const ProgramResult r = RunProgram(run);

  EXPECT_FALSE(r.timed_out) << Plain(script.screen());
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(script.answered(), 3u) << "a prompt never came\n" << Plain(script.screen());
  // Neither offers nor replies to the late answers: the caller's client
  // gets the door's screens alone, from the first byte on.
  EXPECT_EQ(script.screen().find('\xff'), std::string::npos);
  EXPECT_EQ(WithoutDates(Plain(script.screen())), FirstDepositOfTenScreen());
  ExpectFirstDepositOfTen(dir, user);
}

}  // namespace
}  // namespace horasafe::testing
