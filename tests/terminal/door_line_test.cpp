// HoraSafe started as the host starts it, with the caller's line handed over
// as descriptor 3, or at a number of the host's choosing for the door to
// find: what the line sees of the door's start and end. And the keys of
// today's callers through a socket line and the door's terminal: what an
// amount prompt reads and echoes.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/caller_line.hpp"
#include "terminal/terminal.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_waiter.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/socket_peer.hpp"
#include "tests/support/stray_descriptors.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::CaptureConsole;
using testing::ChildDescriptor;
using testing::FakeClock;
using testing::FakeWaiter;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::PtyPair;
using testing::SameMode;
using testing::ScratchDir;
using testing::SocketPair;
using testing::SocketPeer;
using testing::StrayDescriptorsClosed;
using testing::UserBytes;

const char kNoDriver[] = " It seems a fossil isn't loaded.. Aborting operations..";

struct DoorRun {
  bool exited = false;  // ended by exit, not by a signal or the test's time limit
  int exit_code = -1;
  std::string screen;
  std::string errors;
  std::string line_data;            // what a pty line's master read
  unsigned char line_controls = 0;  // a pty line's packet-mode status bits seen
};

// build/HoraSafe in the folder with Q and Enter at the keyboard and
// HORASAFE_COM1 as given.
ProgramRun DoorProgram(const ScratchDir& dir, const std::string& com1) {
  dir.Write("KEYS", std::string("Q\r"));
  ProgramRun door;
  door.path = BuildDir() + "/HoraSafe";
  door.cwd = dir.path().string();
  door.env = {"HORASAFE_COM1=" + com1};
  door.stdin_path = dir / "KEYS";
  door.timeout = std::chrono::seconds(20);
  return door;
}

// Runs the door and takes how it ended and what it showed into `run`.
void RunInto(const ProgramRun& door, DoorRun& run) {
  const ProgramResult ended = RunProgram(door);
  if (ended.timed_out) ADD_FAILURE() << "the door did not end";
  run.exited = ended.exited && !ended.timed_out;
  run.exit_code = run.exited ? ended.exit_code : -1;
  run.screen = ended.out;
  run.errors = ended.err;
}

// Runs build/HoraSafe in the folder with the keyboard bytes on standard
// input, line_fd as descriptor 3 (when >= 0; otherwise descriptor 3 is not
// open) and HORASAFE_COM1 as given. A pty master in packet mode is read while
// the door runs.
DoorRun RunDoor(const ScratchDir& dir, const std::string& com1, int line_fd, int pty_master = -1) {
  ProgramRun door = DoorProgram(dir, com1);
  door.descriptors = {line_fd >= 0 ? ChildDescriptor::Give(3, line_fd) : ChildDescriptor::Closed(3)};
  DoorRun run;
  if (pty_master >= 0) {
    door.watched = {{pty_master, [&run](std::string_view packet) {
                       // Packet mode: a zero byte before data, a status byte alone otherwise.
                       if (packet[0] == 0) {
                         run.line_data.append(packet.substr(1));
                       } else {
                         run.line_controls |= static_cast<unsigned char>(packet[0]);
                       }
                     }}};
  }
  RunInto(door, run);
  return run;
}

class DoorLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
    dir.Write("LASTUSER.BBS", UserBytes().Name("John Smith").TimeRemaining(45).str());
  }
  ScratchDir dir;
};

// The pty's master reports in packet mode when its slave turns output flow
// control off (raw) and on again (the host's mode put back).
void PacketMode(const PtyPair& pty) {
  int on = 1;
  ASSERT_EQ(ioctl(pty.master(), TIOCPKT, &on), 0);
}

TEST_F(DoorLine, APtyLineWithACarrierIsInitialisedAndReleased) {
  PtyPair pty;
  PacketMode(pty);
  const termios hosts_mode = pty.SlaveMode();
  ASSERT_NE(hosts_mode.c_iflag & IXON, 0u);
  const DoorRun run = RunDoor(dir, "fd:3", pty.slave(), pty.master());
  EXPECT_TRUE(run.exited) << run.errors;
  EXPECT_EQ(run.screen.find(kNoDriver), std::string::npos) << run.screen;
  EXPECT_NE(run.line_controls & TIOCPKT_DOSTOP, 0) << "the line was never made raw and put back";
  EXPECT_TRUE(SameMode(pty.SlaveMode(), hosts_mode));
}

TEST_F(DoorLine, ASocketLineWithACarrier) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const DoorRun run = RunDoor(dir, "fd:3", sockets[0]);
  ::close(sockets[0]);
  EXPECT_TRUE(run.exited) << run.errors;
  EXPECT_EQ(run.screen.find(kNoDriver), std::string::npos) << run.screen;
  ::close(sockets[1]);
}

// Everything that waits to be read on a socket, without waiting for more.
std::string Waiting(int socket) {
  std::string data;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
    data.append(buffer, static_cast<std::size_t>(n));
  return data;
}

// A caller whose name holds code page 437 letters, with the local screen a
// terminal: the screen shows them in the locale's character set, the line
// gets the bytes as they are.
TEST_F(DoorLine, TheLocalScreenShowsTheLocalesCharactersAndTheLineTheBytes) {
  dir.Write("LASTUSER.BBS", UserBytes().Name("J\x94rg M\x81ller").TimeRemaining(45).str());
  const struct {
    const char* lang;
    std::string shown;  // the name on the local screen
    std::string not_shown;
  } cases[] = {
      {"LANG=C.UTF-8", "J\xC3\xB6rg M\xC3\xBCller", "J\x94rg"},
      {"LANG=C", "J\x94rg M\x81ller", "J\xC3\xB6rg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    PtyPair screen;
    ProgramRun door = DoorProgram(dir, "fd:3");
    door.env.insert(door.env.end(), {"LC_ALL=", "LC_CTYPE=", c.lang});
    door.descriptors = {ChildDescriptor::Give(3, sockets[0])};
    door.stdout_path = screen.slave_name();
    std::string shown;
    door.watched = {{screen.master(), [&shown](std::string_view bytes) { shown.append(bytes); }}};
    DoorRun run;
    RunInto(door, run);
    ::close(sockets[0]);
    const std::string line = Waiting(sockets[1]);
    ::close(sockets[1]);
    EXPECT_TRUE(run.exited) << run.errors;
    EXPECT_NE(line.find("J\x94rg M\x81ller"), std::string::npos) << line;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(shown.find(c.not_shown), std::string::npos) << shown;
    EXPECT_EQ(line.find("J\xC3\xB6rg"), std::string::npos) << line;
    // The colours reach the screen as they are.
    EXPECT_NE(shown.find("\x1b["), std::string::npos) << shown;
  }
}

TEST_F(DoorLine, WithoutACarrierTheRunIsLocalAndTheLineUntouched) {
  // A terminal line has no modem to report a carrier.
  PtyPair pty;
  PacketMode(pty);
  const termios hosts_mode = pty.SlaveMode();
  const DoorRun on_a_device = RunDoor(dir, pty.slave_name(), -1, pty.master());
  EXPECT_TRUE(on_a_device.exited) << on_a_device.errors;
  EXPECT_EQ(on_a_device.screen.find(kNoDriver), std::string::npos);
  EXPECT_EQ(on_a_device.line_controls, 0);
  EXPECT_EQ(on_a_device.line_data, "");
  EXPECT_TRUE(SameMode(pty.SlaveMode(), hosts_mode));

  // A caller who hung up before the door started. (A descriptor that is not
  // open is no line at all, and ends the run: tests/damaged/failure_reports_test.cpp.)
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ::close(sockets[1]);
  const DoorRun run = RunDoor(dir, "fd:3", sockets[0]);
  EXPECT_TRUE(run.exited) << run.errors;
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.screen.find(kNoDriver), std::string::npos);
  ::close(sockets[0]);
}

// The door started with a connected socket at each of the numbers and
// nothing else above standard error; what each socket's caller end got.
struct SocketsRun {
  DoorRun door;
  std::vector<std::string> lines;
};

SocketsRun RunDoorWithSockets(const ScratchDir& dir, const std::string& com1, const std::vector<int>& numbers) {
  std::vector<std::unique_ptr<SocketPair>> sockets;
  SocketsRun run;
  run.lines.resize(numbers.size());
  ProgramRun door = DoorProgram(dir, com1);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    sockets.push_back(std::make_unique<SocketPair>());
    door.descriptors.push_back(ChildDescriptor::Give(numbers[i], sockets.back()->door));
    door.watched.push_back({sockets.back()->caller, [&run, i](std::string_view b) { run.lines[i].append(b); }});
  }
  const std::vector<ChildDescriptor> stray = StrayDescriptorsClosed(door.descriptors);
  door.descriptors.insert(door.descriptors.end(), stray.begin(), stray.end());
  RunInto(door, run.door);
  return run;
}

constexpr char kOffers[] = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";  // WILL ECHO, WILL SGA, DO SGA

// A line name with `auto`, the numbers the host handed sockets over at, and
// the one the call is on, what goes before the door's screen on that line,
// and the door's report on standard error. An `auto` that finds no socket or
// several ends the run (tests/damaged/failure_reports_test.cpp).
struct AutoCase {
  const char* name;
  std::string com1;
  std::vector<int> numbers;
  int caller;
  std::string opening;
  std::string report;
};
void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class DoorLineAuto : public DoorLine, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(DoorLineAuto, TakesTheOneSocketItInherited) {
  const AutoCase& c = GetParam();
  const SocketsRun run = RunDoorWithSockets(dir, c.com1, c.numbers);
  EXPECT_TRUE(run.door.exited);
  EXPECT_EQ(run.door.exit_code, 0) << run.door.errors;
  EXPECT_EQ(run.door.errors, c.report);
  EXPECT_EQ(run.door.screen.find(kNoDriver), std::string::npos) << run.door.screen;
  EXPECT_NE(run.door.screen.find("HoraSafe v2.14"), std::string::npos) << "the door did not run";
  for (std::size_t i = 0; i < c.numbers.size(); ++i) {
    SCOPED_TRACE("the socket at " + std::to_string(c.numbers[i]));
    if (c.numbers[i] != c.caller) {
      EXPECT_EQ(run.lines[i], "");
      continue;
    }
    // The opening first, then the door's screen and no telnet command. The
    // local screen shows the call as the caller reads it (the colours in
    // its own codes), but for the reports that are the sysop's only.
    ASSERT_TRUE(run.lines[i].starts_with(c.opening)) << run.lines[i];
    const std::string screen = run.lines[i].substr(c.opening.size());
    EXPECT_EQ(screen.find('\xff'), std::string::npos) << screen;
    EXPECT_EQ(testing::Plain(screen), testing::WithoutLocalReports(testing::Plain(run.door.screen), true));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorLineAuto,
                         ::testing::Values(AutoCase{"AtEight", "fd:auto", {8}, 8, "", ""},
                                           AutoCase{"TelnetAtEight", "telnet:auto", {8}, 8, kOffers, ""},
                                           AutoCase{"QuietTelnetAtEight", "telnet-quiet:auto", {8}, 8, "", ""},
                                           AutoCase{"QuietTelnetAtANumberNamed", "telnet-quiet:8", {4, 8}, 8, "", ""}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Amounts typed over a socket line, on a plain line (fd:) and a telnet line:
// the caller's pieces go out on the socket at the pauses of the wait, each
// pause 20 ms on the waiter's clock (0: before the first prompt). One amount
// prompt after the other until every amount is read.

const std::string kDel(1, '\x7f');  // the Backspace key of today's terminals

struct TypedCase {
  const char* name;
  std::map<int, std::string> pieces;
  std::vector<std::string> amounts;
  std::string echo;  // what the caller's end got
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedOnALine : public ::testing::TestWithParam<std::tuple<std::string, TypedCase>> {};

TEST_P(TypedOnALine, AmountsAndTheirEcho) {
  const std::string& prefix = std::get<0>(GetParam());
  const TypedCase& c = std::get<1>(GetParam());
  SocketPeer socket;
  auto line = OpenLineByName(prefix + std::to_string(socket.door()));
  CaptureConsole console;
  FakeClock clock{LocalTime{2026, 12, 20, 14, 3, 9}};
  Timing timing(clock);
  FakeWaiter waiter;
  Terminal term(console, *line, waiter);
  term.RemoteActive = true;
  const auto send = [&](int pause) {
    if (const auto piece = c.pieces.find(pause); piece != c.pieces.end()) {
      ASSERT_TRUE(socket.CallerSends(piece->second));
    }
  };
  waiter.on_idle = [&](int pause) {
    FakeWaiter::AddSecond(clock);
    send(pause);
  };
  send(0);
  for (const std::string& amount : c.amounts) {
    timing.LastActivity = timing.SecondsSinceMidnight();
    EXPECT_EQ(term.ReadAmount(WaitLimits::Caller(timing, 60)), WaitEnd::Answered);
    EXPECT_EQ(term.InputLine, amount);
  }
  EXPECT_EQ(socket.CallerReceives(), c.echo);
  EXPECT_EQ(console.screen, c.echo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedOnALine,
    ::testing::Combine(
        ::testing::Values(std::string("fd:"), std::string("telnet:")),
        ::testing::Values(TypedCase{"TodaysBackspace", {{0, "29" + kDel + "0\r"}}, {"20"}, "29\b \b0"},
                          TypedCase{"AnUpArrowBeforeEnter", {{0, "29" + kDel + "0\x1b[A\r"}}, {"20"}, "29\b \b0"},
                          TypedCase{"FunctionKeys", {{0, "2\x1bOP\x1b[15~0\r"}}, {"20"}, "20"},
                          TypedCase{"AnArrowInPieces", {{0, "2\x1b"}, {1, "["}, {2, "A0\r"}}, {"20"}, "20"},
                          TypedCase{"ALoneEscAfterTheTimeLimit", {{0, "\x1b"}, {6, "[5\r"}}, {"[5"}, "[5"},
                          TypedCase{"LfAlone", {{0, "25\n"}}, {"25"}, "25"},
                          TypedCase{"CrLfSplitAcrossReads", {{0, "25\r"}, {1, "\n"}, {2, "7\r"}}, {"25", "7"}, "257"},
                          TypedCase{
                              "CrNul", {{0, "25\r"}, {1, std::string("\0", 1)}, {2, "7\r"}}, {"25", "7"}, "257"})),
    [](const auto& param_info) {
      const std::string prefix = std::get<0>(param_info.param);
      return (prefix == "fd:" ? "Fd" : "Telnet") + std::string(std::get<1>(param_info.param).name);
    });

}  // namespace
}  // namespace horasafe
