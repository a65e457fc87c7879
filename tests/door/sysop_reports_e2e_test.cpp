// The reports meant for the sysop alone when standard error is the caller's
// line: build/HoraSafe on the caller's terminal as all three standard streams
// (a host in its local mode, behind a telnet daemon), or on a socket that is
// standard error too. The caller receives no report; the door's log holds
// each one the event does not log itself. With standard error elsewhere (a
// pipe, as the journal is) everything is as it was.
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe::testing {
namespace {

const std::string kEnters = "+ BNK  John Smith - Enters the HoraSafe v2.14.";
const std::string kAbnormal = "! BNK  HoraSafe Abnormal Termination.";
const std::vector<Answer> kDepositTen = {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}};
// The log of a first deposit of ten (ExpectFirstDepositOfTen), with or
// without the report of the bank data file the call created.
std::vector<std::string> DepositLog(bool with_report) {
  std::vector<std::string> lines = {kEnters, "+ BNK  OnToday = 20, Remains = 45, Online = 0."};
  if (with_report) lines.push_back("! BNK  Creating Horasafe.Dat");
  for (const char* line :
       {"+ BNK  Creating a New Bank Account?", "= BNK  Deposits 10 min. Time Remaining = 35, Balance = 10.",
        "+ BNK  John Smith - Leaves the HoraSafe v2.14.",
        "+ BNK  OnToday = 20, Remains = 35, Online = 0, Balance = 10.", ""}) {
    lines.emplace_back(line);
  }
  return lines;
}

// Where the caller is, and where the door's standard error goes.
enum class Where {
  TerminalAsStandardError,  // HORASAFE_COM1=stdio on a pty, 2>&1
  TerminalErrorsOnAPipe,    // the same, standard error on the runner's pipe
  SocketAsStandardError,    // HORASAFE_COM1=fd:3, a socket, 2>&3
};

struct Row {
  const char* name;
  Where where;
  std::vector<std::string> args;
  bool last_user_file;
  std::vector<Answer> answers;
  int exit_code;
  std::string errors;  // on the runner's pipe, whole
  std::vector<std::string> log;
  std::string local;  // found on the local screen (standard output), when it is not the caller's
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row kRows[] = {
    {"CreatingTheBankOnTheCallersTerminal",
     Where::TerminalAsStandardError,
     {"/LHORA.LOG"},
     true,
     kDepositTen,
     0,
     "",
     DepositLog(true),
     ""},
    {"CreatingTheBankWithStandardErrorOnAPipe",
     Where::TerminalErrorsOnAPipe,
     {"/LHORA.LOG"},
     true,
     kDepositTen,
     0,
     "HoraSafe: Can't Open `Horasafe.Cfg' using hardcoded default values ?\r\nHoraSafe: Creating Horasafe.Dat\r\n",
     DepositLog(false),
     ""},
    // The event logs itself: its reports stay out of the log.
    {"MissingLastUserFileOnTheCallersTerminal",
     Where::TerminalAsStandardError,
     {"/LHORA.LOG"},
     false,
     {},
     1,
     "",
     {"! BNK  Can't find `Lastuser.Bbs'.", kAbnormal, ""},
     ""},
    // Told before the line is attached, from its name: the log is not open
    // yet, so only the system log has it. The screen's reports stay on the
    // local screen, which is the sysop's.
    {"UnknownOptionOnASocketThatIsStandardError",
     Where::SocketAsStandardError,
     {"/X", "/LHORA.LOG"},
     true,
     kDepositTen,
     0,
     "",
     DepositLog(false),
     " Creating Horasafe.Dat"},
};

class SysopReportsOnTheLine : public ::testing::TestWithParam<Row> {};

TEST_P(SysopReportsOnTheLine, NeverReachTheCaller) {
  const Row& row = GetParam();
  ScratchDir dir;
  if (row.last_user_file) dir.Write(kUserFile, Caller().str());
  ProgramRun run;
  run.path = "/bin/sh";
  const char* redirect = row.where == Where::TerminalAsStandardError ? " 2>&1"
                         : row.where == Where::SocketAsStandardError ? " 2>&3"
                                                                     : "";
  run.args = {"-c", std::string("exec \"$0\" \"$@\"") + redirect, BuildDir() + "/HoraSafe"};
  run.args.insert(run.args.end(), row.args.begin(), row.args.end());
  run.cwd = dir.path().string();
  run.timeout = std::chrono::seconds(15);
  PtyPair pty;
  const SocketPair socket;
  const bool on_socket = row.where == Where::SocketAsStandardError;
  CallerScript script(row.answers, on_socket ? socket.caller : pty.master(), std::chrono::milliseconds(60));
  if (on_socket) {
    run.env = {"HORASAFE_COM1=fd:3"};
    run.descriptors = {ChildDescriptor::Give(3, socket.door)};
    run.watched = {{socket.caller, [&script](std::string_view b) { script.Seen(b); }}};
  } else {
    run.env = {"HORASAFE_COM1=stdio"};
    run.stdin_path = pty.slave_name();
    run.stdout_path = pty.slave_name();
    run.watched = {{pty.master(), [&script](std::string_view b) { script.Seen(b); }}};
  }
  const ProgramResult result = RunProgram(run);

  ASSERT_FALSE(result.timed_out) << Plain(script.screen());
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
  EXPECT_EQ(script.answered(), row.answers.size()) << "a prompt never came\n" << Plain(script.screen());
  EXPECT_EQ(script.screen().find("HoraSafe: "), std::string::npos) << script.screen();
  EXPECT_EQ(result.err, row.errors);
  EXPECT_EQ(LogLines(dir.Read(kLog)), row.log);
  if (!row.answers.empty()) {
    EXPECT_EQ(WithoutDates(Plain(script.screen())), FirstDepositOfTenScreen());
  }
  if (!row.local.empty()) {
    EXPECT_NE(result.out.find(row.local), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SysopReportsOnTheLine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace horasafe::testing
