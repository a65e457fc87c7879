#include "platform/wait.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/local_console.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/socket_peer.hpp"

namespace horasafe {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::CaptureConsole;
using testing::PtyPair;
using testing::SocketPeer;

// A line that offers a descriptor to wait on and nothing else; a modem's
// line does not report a hang-up on it.
struct DescriptorOnlyLine : NoLine {
  explicit DescriptorOnlyLine(int descriptor, bool reports = true) : fd(descriptor), reports_hang_up(reports) {}
  int WaitDescriptor() override { return fd; }
  bool ReportsHangUp() const override { return reports_hang_up; }
  int fd;
  bool reports_hang_up;
};

struct Pause {
  milliseconds took;
  Woken woken;
};

Pause PauseFor(Waiter& waiter, milliseconds longest) {
  const auto start = Clock::now();
  const Woken woken = waiter.Idle(start + longest);
  return {std::chrono::duration_cast<milliseconds>(Clock::now() - start), woken};
}

TEST(PollWaiter, NothingToWaitOnSleepsToTheMomentAsked) {
  NoLine line;
  CaptureConsole console;
  PollWaiter waiter(line, console);
  const Pause pause = PauseFor(waiter, milliseconds(60));
  EXPECT_GE(pause.took.count(), 60);
  EXPECT_LT(pause.took.count(), 500);
}

// The look after a pause that saw nothing on the line need not ask it: the
// carrier of a line that reports its hang-up is as it was, and no character
// has come. A modem's carrier is asked at every look.
TEST(PollWaiter, AQuietPauseTellsTheLookThatNothingCame) {
  SocketPeer peer;
  CaptureConsole console;
  for (const bool reports_hang_up : {true, false}) {
    DescriptorOnlyLine line(peer.door(), reports_hang_up);
    PollWaiter waiter(line, console);
    const Pause pause = PauseFor(waiter, milliseconds(30));
    EXPECT_GE(pause.took.count(), 30);
    EXPECT_FALSE(pause.woken.line_input);
    EXPECT_EQ(pause.woken.carrier, !reports_hang_up);
    EXPECT_TRUE(pause.woken.keyboard);  // the test's keyboard has no descriptor to watch
  }
}

TEST(PollWaiter, InputOrAHangUpEndsTheSleepAtOnce) {
  struct Case {
    const char* name;
    void (*caller)(SocketPeer&);
  };
  const Case cases[] = {
      {"a key", [](SocketPeer& p) { ASSERT_TRUE(p.CallerSends("k")); }},
      {"a close", [](SocketPeer& p) { p.CloseCaller(); }},
      {"a shutdown of the caller's side", [](SocketPeer& p) { ::shutdown(p.caller(), SHUT_WR); }},
  };
  for (const Case& c : cases) {
    SocketPeer peer;
    DescriptorOnlyLine line(peer.door());
    CaptureConsole console;
    PollWaiter waiter(line, console);
    std::thread caller([&] {
      std::this_thread::sleep_for(milliseconds(30));
      c.caller(peer);
    });
    const Pause pause = PauseFor(waiter, milliseconds(5000));
    caller.join();
    EXPECT_GE(pause.took.count(), 25) << c.name;
    EXPECT_LT(pause.took.count(), 1000) << c.name;
    EXPECT_TRUE(pause.woken.line_input && pause.woken.carrier) << c.name;
  }
}

TEST(PollWaiter, AKeyReadAlreadyNeedsNoPause) {
  SocketPeer peer;
  DescriptorOnlyLine line(peer.door());
  CaptureConsole console;
  console.Type("x");
  PollWaiter waiter(line, console);
  EXPECT_LT(PauseFor(waiter, milliseconds(5000)).took.count(), 1000);
}

// A hang-up that the look after the pause does not take up (this line
// keeps offering its descriptor) ends one pause, not every one after it.
TEST(PollWaiter, AHungUpDescriptorCannotMakeItSpin) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ::close(p[1]);  // the read end now reports a hang-up on every poll
  DescriptorOnlyLine line(p[0]);
  CaptureConsole console;
  PollWaiter waiter(line, console);
  const Pause first = PauseFor(waiter, milliseconds(5000));
  EXPECT_LT(first.took.count(), 1000);
  EXPECT_TRUE(first.woken.carrier);
  EXPECT_GE(PauseFor(waiter, milliseconds(60)).took.count(), 60);
  ::close(p[0]);
}

// An ESC alone at the local keyboard waits for the rest of a sequence only
// as long as the console's decoder allows, and then is the ESC key: the
// pause ends then, though nothing else ends it.
TEST(PollWaiter, TheLocalKeyboardsEscapeTimeEndsTheSleep) {
  PtyPair keyboard;
  const int screen = ::open("/dev/null", O_WRONLY);
  LocalConsole console(keyboard.slave(), screen);
  NoLine line;
  PollWaiter waiter(line, console);
  keyboard.Type("\x1b");
  std::this_thread::sleep_for(milliseconds(5));
  EXPECT_FALSE(console.KeyWaiting());  // the start of a sequence, held back
  ASSERT_TRUE(console.HeldKeysDue().has_value());
  const Pause pause = PauseFor(waiter, milliseconds(5000));
  EXPECT_GE(pause.took.count(), 30);
  EXPECT_LT(pause.took.count(), 1000);
  EXPECT_TRUE(pause.woken.keyboard);
  ASSERT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.ReadKey(), 0x1b);
  ::close(screen);
}

}  // namespace
}  // namespace horasafe
