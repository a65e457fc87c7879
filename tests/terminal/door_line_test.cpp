// HoraSafe started as the host starts it, with the caller's line handed over
// as descriptor 3: what the line sees of the door's start and end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::PtyPair;
using testing::SameMode;
using testing::ScratchDir;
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

// Runs build/HoraSafe in the folder with the keyboard bytes on standard
// input, line_fd as descriptor 3 (when >= 0) and HORASAFE_COM1 as given.
// A pty master in packet mode is read while the door runs.
DoorRun RunDoor(const ScratchDir& dir, const std::string& com1, int line_fd, int pty_master = -1) {
  dir.Write("KEYS", std::string("Q\r"));
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const std::string program = BuildDir() + "/HoraSafe";
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    const int line = line_fd >= 0 ? fcntl(line_fd, F_DUPFD, 100) : -1;
    const int keys = ::open((dir / "KEYS").c_str(), O_RDONLY);
    dup2(keys, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (line >= 0) {
      dup2(line, 3);
    } else {
      ::close(3);
    }
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("HORASAFE_COM1", com1.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  DoorRun run;
  std::vector<pollfd> fds = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  if (pty_master >= 0) fds.push_back({pty_master, POLLIN, 0});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  bool ended = false;
  for (;;) {
    poll(fds.data(), fds.size(), 20);
    for (pollfd& p : fds) {
      if ((p.revents & (POLLIN | POLLHUP)) == 0 || p.fd < 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (p.fd != pty_master) p.fd = -1;
        continue;
      }
      if (p.fd == out[0]) run.screen.append(buffer, static_cast<std::size_t>(n));
      if (p.fd == err[0]) run.errors.append(buffer, static_cast<std::size_t>(n));
      if (p.fd == pty_master) {
        // Packet mode: a zero byte before data, a status byte alone otherwise.
        if (buffer[0] == 0) {
          run.line_data.append(buffer + 1, static_cast<std::size_t>(n - 1));
        } else {
          run.line_controls |= static_cast<unsigned char>(buffer[0]);
        }
      }
    }
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended && fds[0].fd < 0 && fds[1].fd < 0) break;
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end";
      return run;
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  run.exited = WIFEXITED(status);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class DoorLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_SKIP() << "build/HoraSafe has not been built";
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

  // A caller who hung up before the door started, and a descriptor that is not open.
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ::close(sockets[1]);
  for (const int fd : {sockets[0], -1}) {
    const DoorRun run = RunDoor(dir, "fd:3", fd);
    EXPECT_TRUE(run.exited) << run.errors;
    EXPECT_EQ(run.screen.find(kNoDriver), std::string::npos);
  }
  ::close(sockets[0]);
}

}  // namespace
}  // namespace horasafe
