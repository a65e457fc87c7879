#include "platform/caller_line.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/descriptor_line.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/line_bytes.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/socket_peer.hpp"

namespace horasafe {
namespace {

using testing::Bytes;
using testing::PtyPair;
using testing::Received;
using testing::SameMode;
using testing::ScratchDir;
using testing::SocketPeer;

TEST(CallerLineName, TheEnvironmentNamesEachPort) {
  setenv("HORASAFE_COM8", "fd:7", 1);
  unsetenv("HORASAFE_COM9");
  EXPECT_EQ(CallerLineName(7), "fd:7");
  EXPECT_EQ(CallerLineName(8), "/dev/ttyS8");
  EXPECT_EQ(CallerLineName(-1), "");
  unsetenv("HORASAFE_COM8");
}

TEST(CallerLine, WhatCannotBeOpenedHasNoCarrier) {
  PtyPair pty;  // a terminal without a modem: no DCD to report
  for (const std::string name : {"", "fd:", "fd:x3", "fd:-1", "fd:987", "telnet:986", "telnet:", "telnet-quiet:985",
                                 "telnet-quiet:", "fd:autos", "/no/such/tty", pty.slave_name().c_str()}) {
    auto line = OpenLineByName(name);
    EXPECT_FALSE(line->CarrierDetect()) << name;
    EXPECT_FALSE(line->DataReady()) << name;
    EXPECT_EQ(line->WaitDescriptor(), -1) << name;
    line->Send("nobody");
  }
}

// What a name the sysop wrote gives, and why it gives no line when it does
// not.
TEST(CallerLine, ANameThatGivesNoLineSaysWhy) {
  PtyPair pty;
  const struct {
    std::string name;
    const char* problem;
  } cases[] = {
      {"telent:3", "not a line name"},
      {"ttyS0", "not a line name"},
      {"", "not a line name"},
      {"fd:", "not a line name"},
      {"fd:x3", "not a line name"},
      {"fd:-1", "not a line name"},
      {"fd:autos", "not a line name"},
      {"telnet-quiet:", "not a line name"},
      {"fd:987", "descriptor 987 is not open"},
      {"telnet:986", "descriptor 986 is not open"},
      {"/no/such/tty", "no such file or directory"},
      {"none", ""},
      {"stdio", ""},
      {pty.slave_name(), ""},
      {"fd:" + std::to_string(pty.slave()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenNamedLine(c.name).problem, c.problem) << c.name;
}

// Only a line the sysop named is reported; and a descriptor the program
// opened itself (close-on-exec, as the door opens its log) is none the host
// handed over.
TEST(CallerLine, OpenCallerLineReportsOnlyANamedLine) {
  unsetenv("HORASAFE_COM10");
  NamedLine unset = OpenCallerLine(9);
  EXPECT_EQ(unset.name, "/dev/ttyS9");
  EXPECT_EQ(unset.problem, "");
  EXPECT_FALSE(unset.line->CarrierDetect());

  setenv("HORASAFE_COM10", "/no/such/tty", 1);
  EXPECT_EQ(OpenCallerLine(9).problem, "no such file or directory");
  PtyPair own;  // opened close-on-exec
  setenv("HORASAFE_COM10", ("fd:" + std::to_string(own.slave())).c_str(), 1);
  EXPECT_EQ(OpenCallerLine(9).problem, "descriptor " + std::to_string(own.slave()) + " is not open");
  unsetenv("HORASAFE_COM10");
}

TEST(CallerLine, TheStandardStreamsAreToldFromTheName) {
  const struct {
    const char* name;
    bool takes;
  } cases[] = {{"stdio", true}, {"telnet:1", true},   {"fd:987", false},
               {"none", false}, {"/dev/null", false}, {"fd:auto", false}};
  for (const auto& c : cases) {
    setenv("HORASAFE_COM10", c.name, 1);
    EXPECT_EQ(CallerLineTakesStandardStreams(9), c.takes) << c.name;
  }
  unsetenv("HORASAFE_COM10");
}

TEST(CallerLine, ASocketCarriesBytesBothWays) {
  SocketPeer s;
  auto line = OpenLineByName("fd:" + std::to_string(s.door()));
  ASSERT_TRUE(line->CarrierDetect());
  EXPECT_TRUE(line->Initialise());
  EXPECT_EQ(line->WaitDescriptor(), s.door());

  line->Send(std::string("\x1b[0;1;37;40m Hello \xff\n\r"));
  EXPECT_EQ(s.CallerReceives(), "\x1b[0;1;37;40m Hello \xff\n\r");

  ASSERT_TRUE(s.CallerSends(Bytes("D10\r\0\xff")));
  EXPECT_TRUE(line->CarrierDetect());
  EXPECT_EQ(Received(*line), Bytes("D10\r\0\xff"));
  line->Deinitialise();
}

TEST(CallerLine, ReceivingNeverWaits) {
  SocketPeer s;
  auto line = OpenLineByName("fd:" + std::to_string(s.door()));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(line->DataReady());
    EXPECT_EQ(line->Receive(), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(CallerLine, TheCarrierGoesWhenThePeerCloses) {
  SocketPeer s;
  auto line = OpenLineByName("fd:" + std::to_string(s.door()));
  ASSERT_TRUE(line->CarrierDetect());
  ASSERT_TRUE(s.CallerSends("Q"));
  s.CloseCaller();
  EXPECT_FALSE(line->CarrierDetect());  // a caller who hangs up is gone at once
  EXPECT_FALSE(line->CarrierDetect());
  EXPECT_EQ(line->WaitDescriptor(), -1);
  line->Send("anyone there?");  // neither a crash nor a hang
  line->FlushOutput();
}

// A line handed over whose other end has already gone when the door takes
// it is a caller who hung up; a line that is not there, a live one and a
// serial device without its carrier are not.
TEST(CallerLine, ALineWhoseCallerHasGoneBeforeTheDoorTakesIt) {
  for (const std::string form : {"fd:", "telnet:", "telnet-quiet:"}) {
    SocketPeer s;
    auto live = OpenLineByName(form + std::to_string(s.door()));
    EXPECT_FALSE(live->CallerHasHungUp()) << form;
    ASSERT_TRUE(s.CallerSends("Q"));  // keys typed before the hang-up do not keep the caller there
    s.CloseCaller();
    auto line = OpenLineByName(form + std::to_string(s.door()));
    EXPECT_FALSE(line->CarrierDetect()) << form;
    EXPECT_TRUE(line->CallerHasHungUp()) << form;
    EXPECT_TRUE(live->CallerHasHungUp()) << form;
  }
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ::close(pipe_fds[1]);  // a stream that has ended
  EXPECT_TRUE(OpenLineByName("fd:" + std::to_string(pipe_fds[0]))->CallerHasHungUp());
  ::close(pipe_fds[0]);

  PtyPair pty;
  auto modem = OpenLineByName(pty.slave_name());
  pty.CloseMaster();
  EXPECT_FALSE(modem->CallerHasHungUp());  // a modem's: no DCD is no call
  EXPECT_TRUE(OpenLineByName("fd:" + std::to_string(pty.slave()))->CallerHasHungUp());
  const int slave = dup(pty.slave());
  ::close(slave);
  for (const std::string& name :
       {std::string("none"), std::string("fd:987"), std::string("telnet:986"), "fd:" + std::to_string(slave)}) {
    EXPECT_FALSE(OpenLineByName(name)->CallerHasHungUp()) << name;
  }
}

TEST(CallerLine, APeerGoneWhileSendingIsALostCarrier) {
  SocketPeer s;
  auto line = OpenLineByName("fd:" + std::to_string(s.door()));
  shutdown(s.caller(), SHUT_RD);
  s.CloseCaller();
  line->Send("x");
  EXPECT_FALSE(line->CarrierDetect());
}

// A caller who stops reading but never hangs up holds the door only for the
// stall limit: the line then counts as lost, and nothing more is sent.
TEST(CallerLine, ACallerWhoTakesNothingIsALostCarrier) {
  SocketPeer s;
  DescriptorLine line(s.door(), s.door(), DescriptorLine::Carrier::Peer);
  line.SetStallLimit(std::chrono::milliseconds(50));
  ASSERT_TRUE(line.CarrierDetect());
  const auto start = std::chrono::steady_clock::now();
  line.Send(std::string(8 << 20, 'x'));  // far more than the socket holds
  line.Send("and more");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(line.CarrierDetect());
  EXPECT_EQ(line.WaitDescriptor(), -1);
}

TEST(CallerLine, BrokenPipeEndsNoProgram) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Nobody reads, not even this process while the child writes: a write
  // raises SIGPIPE unless it is ignored.
  ::close(p[0]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("HORASAFE_COM1", ("fd:" + std::to_string(p[1])).c_str(), 1);
    auto line = OpenCallerLine(0).line;
    line->Send("hello");
    line->Send("again");
    _exit(line->CarrierDetect() ? 1 : 0);
  }
  ::close(p[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CallerLine, APtyLineIsRawWhileInitialisedAndPutBackAfter) {
  PtyPair pty;
  const termios before = pty.SlaveMode();
  auto line = OpenLineByName("fd:" + std::to_string(pty.slave()));
  ASSERT_TRUE(line->CarrierDetect());
  ASSERT_TRUE(line->Initialise());
  const termios raw = pty.SlaveMode();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag, before.c_cflag);
  line->Send("\n\r");
  EXPECT_EQ(pty.Read(), "\n\r");  // no output processing on the line
  pty.Type("W");
  EXPECT_EQ(pty.Read(50), "");  // no echo
  for (int i = 0; i < 100 && !line->DataReady(); ++i) usleep(1000);
  EXPECT_EQ(Received(*line), "W");
  line->FlushOutput();
  line->Deinitialise();
  EXPECT_TRUE(SameMode(pty.SlaveMode(), before));
  pty.CloseMaster();
  EXPECT_FALSE(line->CarrierDetect());
}

TEST(CallerLine, TheStandardStreamsAsTheLine) {
  SocketPeer s;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(s.caller());
    dup2(s.door(), STDIN_FILENO);
    dup2(s.door(), STDOUT_FILENO);
    auto line = OpenLineByName("stdio");
    if (!line->UsesStandardStreams() || !line->CarrierDetect()) _exit(1);
    line->Send("ready");
    for (int i = 0; i < 2000 && !line->DataReady(); ++i) usleep(1000);
    if (line->Receive() != 'y') _exit(2);
    for (int i = 0; i < 2000 && line->CarrierDetect(); ++i) usleep(1000);
    _exit(line->CarrierDetect() ? 3 : 0);
  }
  char buffer[8] = {};
  ASSERT_EQ(::recv(s.caller(), buffer, 5, MSG_WAITALL), 5);
  EXPECT_EQ(std::string(buffer, 5), "ready");
  ASSERT_TRUE(s.CallerSends("y"));
  s.CloseCaller();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A connection handed over on standard input and output and named fd:0 or
// telnet:0 (as inetd starts a door) is the caller's: the local screen and
// keyboard, the same socket, are not used beside it. A socket of its own
// beside the standard streams leaves them the sysop's.
TEST(CallerLine, ALineThatIsStandardInputUnderAnotherName) {
  struct Case {
    const char* name;
    bool on_standard_streams;  // the socket is standard input and output
    bool uses_standard_streams;
  };
  const Case cases[] = {
      {"fd:0", true, true},   {"telnet:0", true, true},   {"fd:1", true, true},
      {"fd:3", false, false}, {"telnet:3", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPeer s;
    SocketPeer other;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int socket = s.door();
      if (c.on_standard_streams) {
        dup2(socket, STDIN_FILENO);
        dup2(socket, STDOUT_FILENO);
      } else {
        dup2(other.door(), STDIN_FILENO);
        dup2(other.door(), STDOUT_FILENO);
      }
      dup2(socket, 3);
      auto line = OpenLineByName(c.name);
      _exit(line->UsesStandardStreams() == c.uses_standard_streams && line->CarrierDetect() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// What standard error would be the caller's line as: the same terminal
// (whatever name or open it came by), socket or pipe. A file or /dev/null
// reaches nobody, so it is never the caller's, even when the line is on it.
TEST(SameCallerStream, TheSameTerminalSocketOrPipe) {
  PtyPair pty;
  PtyPair other_pty;
  SocketPeer socket;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd pipe_read(ends[0]);
  const UniqueFd pipe_write(ends[1]);
  const UniqueFd slave_again(::open(pty.slave_name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  ScratchDir dir;
  dir.Write("call.txt", "");
  const UniqueFd file(::open((dir / "call.txt").c_str(), O_RDWR | O_CLOEXEC));
  const auto dup_of = [](int fd) { return UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3)); };
  const UniqueFd pty_dup = dup_of(pty.slave());
  const UniqueFd socket_dup = dup_of(socket.door());
  const UniqueFd pipe_dup = dup_of(pipe_write.get());
  const UniqueFd null_dup = dup_of(null.get());
  const UniqueFd file_dup = dup_of(file.get());
  const struct {
    const char* name;
    int a;
    int b;
    bool same;
  } cases[] = {
      {"one pty, duplicated", pty.slave(), pty_dup.get(), true},
      {"one pty, opened again", pty.slave(), slave_again.get(), true},
      {"one socket, duplicated", socket.door(), socket_dup.get(), true},
      {"one pipe, duplicated", pipe_write.get(), pipe_dup.get(), true},
      {"another pty", pty.slave(), other_pty.slave(), false},
      {"the caller's end of the socket", socket.door(), socket.caller(), false},
      {"a pipe beside a pty", pipe_write.get(), pty.slave(), false},
      {"/dev/null, duplicated", null.get(), null_dup.get(), false},
      {"a file, duplicated", file.get(), file_dup.get(), false},
      {"a descriptor that is not open", pty.slave(), 987, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameCallerStream(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(SameCallerStream(c.b, c.a), c.same) << c.name;
  }
}

// Whether standard error is the caller's line: from the line's name before
// it is opened, and from the line once it is. Each case runs in a child
// whose standard streams (and descriptor 3, when the case hands one over)
// are the case's.
TEST(CallerLine, StandardErrorAsTheLine) {
  PtyPair pty;
  PtyPair other_pty;
  SocketPeer socket;
  SocketPeer other_socket;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd pipe_read(ends[0]);
  const UniqueFd pipe_write(ends[1]);
  const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  struct Case {
    std::string name;  // HORASAFE_COM10
    int in, out, err;
    int three;  // handed over as descriptor 3; -1: none
    bool by_name;
    bool by_line;
  };
  const int tty = pty.slave();
  const Case cases[] = {
      {"stdio", tty, tty, tty, -1, true, true},
      {"stdio", tty, tty, other_pty.slave(), -1, false, false},
      {"stdio", tty, tty, pipe_write.get(), -1, false, false},
      {"stdio", tty, tty, null.get(), -1, false, false},
      {"stdio", null.get(), pipe_write.get(), null.get(), -1, false, false},
      {"fd:0", socket.door(), socket.door(), socket.door(), -1, true, true},
      {"fd:3", tty, tty, socket.door(), socket.door(), true, true},
      {"telnet:3", tty, tty, socket.door(), socket.door(), true, true},
      {"telnet-quiet:auto", tty, tty, socket.door(), socket.door(), true, true},
      {"fd:3", tty, tty, other_socket.door(), socket.door(), false, false},
      {"fd:3", socket.door(), socket.door(), tty, socket.door(), false, false},
      // A device is opened only as the line is attached.
      {pty.slave_name(), null.get(), null.get(), tty, -1, false, true},
      {"none", tty, tty, tty, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " with standard error " + std::to_string(c.err));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (dup2(c.in, STDIN_FILENO) < 0 || dup2(c.out, STDOUT_FILENO) < 0 || dup2(c.err, STDERR_FILENO) < 0) _exit(9);
      if (c.three >= 0 && dup2(c.three, 3) < 0) _exit(9);
      setenv("HORASAFE_COM10", c.name.c_str(), 1);
      const bool by_name = StandardErrorIsTheNamedLine(9);
      const bool by_line = StandardErrorIsTheLine(*OpenLineByName(c.name));
      _exit((by_name ? 1 : 0) | (by_line ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), (c.by_name ? 1 : 0) | (c.by_line ? 2 : 0));
  }
}

}  // namespace
}  // namespace horasafe
