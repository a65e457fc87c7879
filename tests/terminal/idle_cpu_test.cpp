#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/terminal/idle_wait.hpp"

namespace horasafe {
namespace {

TEST(IdleWait, AnIdlePromptCostsLessThanOnePercentOfACore) {
  const auto figures = testing::MeasureIdleWait(1);
  EXPECT_EQ(figures.end, WaitEnd::TimedOut);
  EXPECT_GT(figures.wall_seconds, 1.0);
  EXPECT_LT(figures.Percent(), 1.0) << figures.cpu_seconds << " s of processor time in " << figures.wall_seconds
                                    << " s";
}

TEST(IdleWait, AKeyFromTheLineIsAnsweredAtOnce) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  struct SilentConsole : Console {
    void Write(std::string_view) override {}
    bool KeyWaiting() override { return false; }
    unsigned char ReadKey() override { return 0; }
  } console;
  auto line = OpenLineByName("fd:" + std::to_string(sockets[0]));
  Terminal term(console, *line);
  term.RemoteActive = true;
  std::chrono::steady_clock::time_point sent;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::send(sockets[1], "y", 1, 0), 1);
  });
  EXPECT_EQ(term.ReadChoice(AnyKey(), WaitLimits::CarrierOnly(), true), WaitEnd::Answered);
  const auto answered = std::chrono::steady_clock::now();
  caller.join();
  EXPECT_EQ(term.Key, "y");
  EXPECT_LT(answered - sent, std::chrono::milliseconds(100));
  ::close(sockets[0]);
  ::close(sockets[1]);
}

}  // namespace
}  // namespace horasafe
