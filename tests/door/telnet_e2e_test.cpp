// A whole call over telnet, as a telnet BBS host makes it: build/hstelnetd
// listens on the loopback address and starts build/HoraSafe with each
// caller's socket as its telnet line, and a real telnet client calls in. A
// caller without an account deposits 10 minutes and quits; the screens come
// with their colours, and the bank data file, the last-user file and the log
// are those of the same call on any other line. A caller who mends the
// amount with the terminal's Backspace and presses a cursor key on the way
// gets the amount meant, and sees nothing of the cursor key.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe {
namespace {

using testing::Answer;
using testing::BuildDir;
using testing::Caller;
using testing::CallerScript;
using testing::FieldOf;
using testing::FindOnPath;
using testing::HasLine;
using testing::I16At;
using testing::kBalanceAt;
using testing::kBankFile;
using testing::kLog;
using testing::kTimeRemainingAt;
using testing::kTodayNetAt;
using testing::kUserFile;
using testing::LogLines;
using testing::Plain;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::PtyPair;
using testing::RunProgram;
using testing::ScratchDir;
using testing::WithoutDates;

// The caller's answers: D, 10 and Enter, then Q.
std::vector<Answer> DepositTen() { return {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}}; }

// The door's screens out of what a client shows: from the first title line
// to the end of the last.
std::string DoorScreens(const std::string& shown) {
  std::string plain = WithoutDates(Plain(shown));
  const std::size_t from = plain.find(" +------");
  const std::size_t last = plain.rfind(" +------");
  if (from == std::string::npos) return plain;
  const std::size_t end = plain.find("------+\n", last);
  return plain.substr(from, end == std::string::npos ? std::string::npos : end + 8 - from);
}

class TelnetCall : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"HoraSafe", "hstelnetd"}) {
      if (access((BuildDir() + "/" + program).c_str(), X_OK) != 0) {
        GTEST_FAIL() << "build/" << program << " has not been built";
      }
    }
    user_ = Caller().str();
    door_dir_.Write(kUserFile, user_);
  }
  void TearDown() override {
    if (host_.joinable()) host_.join();
  }

  // Starts the host for one call and waits until it listens; its port.
  std::string StartHost() {
    ProgramRun run;
    run.path = BuildDir() + "/hstelnetd";
    run.args = {"--calls", "1", door_dir_.path().string(), BuildDir() + "/HoraSafe", std::string("/L") + kLog};
    run.stdout_path = host_dir_ / "screen";
    run.timeout = std::chrono::seconds(30);
    host_ = std::thread([this, run] { host_result_ = RunProgram(run); });
    const std::string ready = "hstelnetd: listening on 127.0.0.1 port ";
    for (int i = 0; i < 1000; ++i) {
      const std::string out = host_dir_.Read("screen");
      const std::size_t end = out.find('\n');
      if (out.starts_with(ready) && end != std::string::npos) return out.substr(ready.size(), end - ready.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the host does not listen";
    return "0";
  }

  // Waits for the host, which ends once its one door has.
  void ExpectHostEnded() {
    host_.join();
    EXPECT_FALSE(host_result_.timed_out) << "the call did not end";
    EXPECT_TRUE(host_result_.exited);
    EXPECT_EQ(host_result_.exit_code, 0) << host_result_.err;
  }

  // The deposit is booked as on any line: the new account with 10 minutes
  // and the day's net, the header counting the pass, the caller's 10
  // minutes fewer, and the log of the call.
  void ExpectDepositBooked() { testing::ExpectFirstDepositOfTen(door_dir_, user_); }

  // The colours of the settings, as ANSI sequences on the line.
  static void ExpectColours(const std::string& shown) {
    EXPECT_NE(shown.find("\x1b[0;0;36;40m Opening a new account."), std::string::npos);
    EXPECT_NE(shown.find("\x1b[0;1;33;40m D\x1b[0;0;36;40m)eposit,"), std::string::npos);
    EXPECT_NE(shown.find("\x1b[5;1;35;40m? \x1b[0;0;37;40m"), std::string::npos);
  }

  ScratchDir door_dir_;
  ScratchDir host_dir_;
  std::string user_;
  std::thread host_;
  ProgramResult host_result_;
};

// The telnet program at a terminal, calling the host at the port with the
// caller's answers; what the terminal showed, and its mode once the deposit
// prompt was on it.
struct TelnetProgramRun {
  ProgramResult program;
  std::string screen;
  std::size_t answered = 0;
  std::optional<termios> mode_at_the_prompt;
};

TelnetProgramRun CallWithTheTelnetProgram(const std::string& telnet, const std::string& port,
                                          const std::vector<Answer>& answers, PtyPair& pty) {
  CallerScript script(answers, pty.master(), std::chrono::milliseconds(60));
  TelnetProgramRun run;
  ProgramRun client;
  client.path = telnet;
  client.args = {"127.0.0.1", port};
  client.stdin_path = pty.slave_name();
  client.stdout_path = pty.slave_name();
  client.timeout = std::chrono::seconds(20);
  client.watched = {{pty.master(), [&](std::string_view bytes) {
                       script.Seen(bytes);
                       if (!run.mode_at_the_prompt &&
                           Plain(script.screen()).find("Deposit how many ? ") != std::string::npos) {
                         run.mode_at_the_prompt = pty.SlaveMode();
                       }
                     }}};
  run.program = RunProgram(client);
  run.screen = script.screen();
  run.answered = script.answered();
  return run;
}

// The telnet program at a terminal: the door's offers put it into character
// mode, so the menu key goes out without Enter (the call would stop at the
// first menu otherwise) and the key shows once, in the door's echo, with
// the terminal's own echo off.
// A real client that is missing skips its test, except in CI (CI=true),
// where the call with the real client must run.
bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}
#define SKIP_OR_FAIL_IN_CI(message)        \
  do {                                     \
    if (InCi()) GTEST_FAIL() << (message); \
    GTEST_SKIP() << (message);             \
  } while (false)

TEST_F(TelnetCall, WithTheTelnetProgramAtATerminal) {
  const std::string telnet = FindOnPath("telnet");
  if (telnet.empty()) SKIP_OR_FAIL_IN_CI("no telnet client program on PATH (the Debian package telnet)");
  const std::string port = StartHost();

  PtyPair pty;
  const TelnetProgramRun r = CallWithTheTelnetProgram(telnet, port, DepositTen(), pty);
  EXPECT_FALSE(r.program.timed_out) << Plain(r.screen);
  EXPECT_EQ(r.answered, 3u) << "a prompt never came\n" << Plain(r.screen);
  ExpectHostEnded();

  ASSERT_TRUE(r.mode_at_the_prompt.has_value());
  EXPECT_EQ(r.mode_at_the_prompt->c_lflag & (ECHO | ICANON), 0u) << "the client is not in character mode";
  EXPECT_EQ(DoorScreens(r.screen), testing::FirstDepositOfTenScreen());
  ExpectColours(r.screen);
  ExpectDepositBooked();
}

// The same call, but at the deposit prompt the caller types 29, presses the
// terminal's Backspace (its erase character, DEL, which the telnet program
// sends on as it is), types 0, presses the Up arrow (ESC [ A) and Enter. The
// door rubs out the 9 as it does for BS, takes no key from the arrow and
// books the 20 minutes meant: nothing of the arrow reaches the screen.
TEST_F(TelnetCall, BackspaceAndACursorKeyAtTheDepositPrompt) {
  const std::string telnet = FindOnPath("telnet");
  if (telnet.empty()) SKIP_OR_FAIL_IN_CI("no telnet client program on PATH (the Debian package telnet)");
  const std::string port = StartHost();

  PtyPair pty;
  const cc_t erase = pty.SlaveMode().c_cc[VERASE];
  ASSERT_EQ(erase, 0x7f) << "the terminal's Backspace is not DEL";
  const std::string amount = std::string("29") + static_cast<char>(erase) + "0\x1b[A\r";
  const TelnetProgramRun r = CallWithTheTelnetProgram(
      telnet, port, {{"Q)uit ? ", "D"}, {"Deposit how many ? ", amount}, {"Q)uit ? ", "Q"}}, pty);
  EXPECT_FALSE(r.program.timed_out) << Plain(r.screen);
  EXPECT_EQ(r.answered, 3u) << "a prompt never came\n" << Plain(r.screen);
  ExpectHostEnded();

  std::string expected = testing::FirstDepositOfTenScreen();
  const auto replace = [&expected](const std::string& from, const std::string& to) {
    for (std::size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size())) {
      expected.replace(at, from.size(), to);
    }
  };
  replace("Deposit how many ? 10\n", "Deposit how many ? 29\b \b0\n");
  replace("  35 Min. Remain.  10 Min. on Account.", "  25 Min. Remain.  20 Min. on Account.");
  EXPECT_EQ(DoorScreens(r.screen), expected);
  EXPECT_EQ(r.screen.find("[A"), std::string::npos);

  const std::string bank = door_dir_.Read(kBankFile);
  ASSERT_EQ(bank.size(), 2 * testing::kRecord);
  EXPECT_EQ(FieldOf(bank, 1, kBalanceAt), 20);
  EXPECT_EQ(FieldOf(bank, 1, kTodayNetAt), 20);
  EXPECT_EQ(I16At(door_dir_.Read(kUserFile), kTimeRemainingAt), 25);
  const std::vector<std::string> log = LogLines(door_dir_.Read(kLog));
  EXPECT_TRUE(HasLine(log, "= BNK  Deposits 20 min. Time Remaining = 25, Balance = 20."))
      << ::testing::PrintToString(log);
  EXPECT_TRUE(HasLine(log, "+ BNK  OnToday = 20, Remains = 25, Online = 0, Balance = 20."));
}

// Python's telnetlib as a naive client that answers every command it gets:
// one that agrees (and offers an option of its own), one that refuses. Each
// gets the door's three offers once, and the refusal of its own offer once:
// nothing the door says starts a round of answers.
struct LibraryCase {
  const char* mode;
  std::vector<std::string> commands;  // the negotiation the client got, in order of option
};
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.mode; }

// The client's report of the commands it got, one a line ("WILL 1"), in
// the order of their options; each option's commands stay in the order they
// came. Any other line comes last.
std::vector<std::string> ByOption(const std::string& report) {
  static const std::regex kCommand(R"((WILL|WONT|DO|DONT) (\d+))");
  std::vector<std::pair<int, std::string>> commands;
  std::stringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    commands.emplace_back(std::regex_match(line, m, kCommand) ? std::stoi(m[2].str()) : 256, line);
  }
  std::stable_sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sorted;
  sorted.reserve(commands.size());
  for (const auto& command : commands) sorted.push_back(command.second);
  return sorted;
}

class TelnetLibraryCall : public TelnetCall, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(TelnetLibraryCall, NegotiatesOnce) {
  const LibraryCase& c = GetParam();
  const std::string python = FindOnPath("python3");
  if (python.empty()) SKIP_OR_FAIL_IN_CI("no python3 on PATH for telnetlib");
  ProgramRun probe;
  probe.path = python;
  probe.args = {"-W", "ignore", "-c", "import telnetlib"};
  if (RunProgram(probe).exit_code != 0) GTEST_SKIP() << "this python3 has no telnetlib (gone in 3.13)";
  const std::string port = StartHost();

  ProgramRun client;
  client.path = python;
  client.args = {HORASAFE_TELNET_CALLER, "127.0.0.1", port, c.mode};
  for (const Answer& a : DepositTen()) {
    client.args.push_back(a.after);
    client.args.push_back(a.keys);
  }
  client.timeout = std::chrono::seconds(20);
  const ProgramResult r = RunProgram(client);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectHostEnded();

  EXPECT_EQ(ByOption(r.err), c.commands) << r.err;
  EXPECT_EQ(DoorScreens(r.out), testing::FirstDepositOfTenScreen());
  ExpectColours(r.out);
  ExpectDepositBooked();
}

INSTANTIATE_TEST_SUITE_P(Clients, TelnetLibraryCall,
                         ::testing::Values(LibraryCase{"agree", {"WILL 1", "WILL 3", "DO 3", "DONT 31"}},
                                           LibraryCase{"refuse", {"WILL 1", "WILL 3", "DO 3"}}),
                         [](const auto& param_info) { return std::string(param_info.param.mode); });

}  // namespace
}  // namespace horasafe
