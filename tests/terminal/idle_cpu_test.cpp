#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.hpp"
#include "tests/support/socket_peer.hpp"
#include "tests/terminal/idle_wait.hpp"

namespace horasafe {
namespace {

struct SilentConsole : Console {
  void Write(std::string_view) override {}
  bool KeyWaiting() override { return false; }
  unsigned char ReadKey() override { return 0; }
};

// The wait sleeps through to the inactivity limit in one pause, and ends as
// the second after the limit begins.
TEST(IdleWait, AnIdlePromptCostsLessThanOnePercentOfACore) {
  const auto figures = testing::MeasureIdleWait(1);
  EXPECT_EQ(figures.end, WaitEnd::TimedOut);
  EXPECT_GT(figures.wall_seconds, 1.0);
  EXPECT_LT(figures.wall_seconds, 2.5);
  EXPECT_LT(figures.Percent(), 1.0) << figures.cpu_seconds << " s of processor time in " << figures.wall_seconds
                                    << " s";
  EXPECT_LE(figures.wake_ups, 3);
  EXPECT_LT(figures.into_second_at_end.count(), 200);
}

TEST(IdleWait, AKeyFromTheLineIsAnsweredAtOnce) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  SilentConsole console;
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

// A caller who hangs up ends the sleep of a wait at once, on a socket (by
// closing it, or by shutting down the sending side) and on a pty (the host
// closing its side). The wait's limit of 5 seconds is only there to end a
// wait that missed the hang-up.
TEST(IdleWait, AHangUpEndsTheSleepAtOnce) {
  struct Case {
    const char* name;
    void (*hang_up)(testing::SocketPeer&, testing::PtyPair&);
    bool on_the_pty;
  };
  const Case cases[] = {
      {"the socket closed", [](testing::SocketPeer& s, testing::PtyPair&) { s.CloseCaller(); }, false},
      {"the socket shut down", [](testing::SocketPeer& s, testing::PtyPair&) { ::shutdown(s.caller(), SHUT_WR); },
       false},
      {"the pty closed", [](testing::SocketPeer&, testing::PtyPair& p) { p.CloseMaster(); }, true},
  };
  for (const Case& c : cases) {
    testing::SocketPeer socket;
    testing::PtyPair pty;
    SilentConsole console;
    auto line = OpenLineByName("fd:" + std::to_string(c.on_the_pty ? pty.slave() : socket.door()));
    Terminal term(console, *line);
    term.RemoteActive = term.CarrierDetect() && term.FossilInit();
    ASSERT_TRUE(term.RemoteActive) << c.name;
    SystemClock clock;
    Timing timing(clock);
    timing.LastActivity = timing.SecondsSinceMidnight();
    std::chrono::steady_clock::time_point hung_up;
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      hung_up = std::chrono::steady_clock::now();
      c.hang_up(socket, pty);
    });
    EXPECT_EQ(term.ReadChoice(AnyKey(), WaitLimits::Caller(timing, 5), true), WaitEnd::CarrierLost) << c.name;
    const auto ended = std::chrono::steady_clock::now();
    caller.join();
    EXPECT_LT(ended - hung_up, std::chrono::milliseconds(100)) << c.name;
    term.FossilDeinit();
  }
}

}  // namespace
}  // namespace horasafe
