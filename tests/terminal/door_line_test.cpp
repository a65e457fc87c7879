// HoraSafe started as the host starts it, with the caller's line handed over
// as descriptor 3: what the line sees of the door's start and end.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::ChildDescriptor;
using testing::ProgramResult;
using testing::ProgramRun;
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
// input, line_fd as descriptor 3 (when >= 0; otherwise descriptor 3 is not
// open) and HORASAFE_COM1 as given. A pty master in packet mode is read while
// the door runs.
DoorRun RunDoor(const ScratchDir& dir, const std::string& com1, int line_fd, int pty_master = -1) {
  dir.Write("KEYS", std::string("Q\r"));
  ProgramRun door;
  door.path = BuildDir() + "/HoraSafe";
  door.cwd = dir.path().string();
  door.env = {"HORASAFE_COM1=" + com1};
  door.stdin_path = dir / "KEYS";
  door.descriptors = {line_fd >= 0 ? ChildDescriptor::Give(3, line_fd) : ChildDescriptor::Closed(3)};
  door.timeout = std::chrono::seconds(20);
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
  const ProgramResult ended = RunProgram(door);
  if (ended.timed_out) ADD_FAILURE() << "the door did not end";
  run.exited = ended.exited && !ended.timed_out;
  run.exit_code = run.exited ? ended.exit_code : -1;
  run.screen = ended.out;
  run.errors = ended.err;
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
