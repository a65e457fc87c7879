// The pause of a waiting loop in a test: it takes no real time; instead it
// counts the pauses and lets the test act in them (move the fake clock, type
// a key, drop the carrier). A loop that would never end fails the test. Its
// own moment moves on by `pause` with each pause, as the longest pause of a
// real wait would, so that a lone ESC on the line turns into the ESC key
// after a few pauses.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>

#include "platform/wait.hpp"
#include "tests/support/fake_clock.hpp"

namespace horasafe::testing {

class FakeWaiter : public Waiter {
 public:
  void Idle() override {
    if (++idles > limit) throw std::runtime_error("the wait did not end");
    moment += pause;
    if (on_idle) on_idle(idles);
  }
  TimePoint Now() override { return moment; }

  // Each pause moves the clock on by one second.
  void TickSeconds(FakeClock& clock) {
    on_idle = [&clock](int) { AddSecond(clock); };
  }

  static void AddSecond(FakeClock& clock) {
    LocalTime t = clock.Now();
    int seconds = t.hour * 3600 + t.minute * 60 + t.second + 1;
    seconds %= 86400;
    clock.SetTime(seconds / 3600, seconds / 60 % 60, seconds % 60);
  }

  std::function<void(int idle)> on_idle;  // called with the number of the pause
  int idles = 0;
  int limit = 100000;
  TimePoint moment{};
  std::chrono::milliseconds pause = PollWaiter::kLongestPause;
};

}  // namespace horasafe::testing
