#include "platform/wait.hpp"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/capture_console.hpp"

namespace horasafe {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::CaptureConsole;

// A line that offers a descriptor to wait on and nothing else.
struct DescriptorOnlyLine : NoLine {
  explicit DescriptorOnlyLine(int fd) : fd(fd) {}
  int WaitDescriptor() override { return fd; }
  int fd;
};

milliseconds TimeOfOneIdle(Waiter& waiter) {
  const auto start = Clock::now();
  waiter.Idle();
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

TEST(PollWaiter, NothingToWaitOnStillPauses) {
  NoLine line;
  CaptureConsole console;
  PollWaiter waiter(line, console);
  const auto took = TimeOfOneIdle(waiter);
  EXPECT_GE(took.count(), 15);
  EXPECT_LT(took.count(), 200);
}

TEST(PollWaiter, AHungUpDescriptorCannotMakeItSpin) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ::close(p[1]);  // the read end now reports a hang-up on every poll
  DescriptorOnlyLine line(p[0]);
  CaptureConsole console;
  PollWaiter waiter(line, console);
  EXPECT_GE(TimeOfOneIdle(waiter).count(), 15);
  ::close(p[0]);
}

TEST(PollWaiter, InputEndsThePauseAtOnce) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  DescriptorOnlyLine line(p[0]);
  CaptureConsole console;
  PollWaiter waiter(line, console, milliseconds(2000));
  std::thread caller([&] {
    std::this_thread::sleep_for(milliseconds(30));
    ASSERT_EQ(::write(p[1], "k", 1), 1);
  });
  const auto took = TimeOfOneIdle(waiter);
  caller.join();
  EXPECT_GE(took.count(), 25);
  EXPECT_LT(took.count(), 1000);

  console.Type("x");  // a key already read from the keyboard: no pause at all
  PollWaiter no_pause(line, console, milliseconds(2000));
  EXPECT_LT(TimeOfOneIdle(no_pause).count(), 1000);
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
}  // namespace horasafe
