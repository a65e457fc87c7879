// The pause of a waiting loop in a test: it takes no real time; instead it
// counts the pauses and lets the test act in them (move the fake clock, type
// a key, drop the carrier). A loop that would never end fails the test.
#pragma once

#include <functional>
#include <stdexcept>

#include "platform/wait.hpp"
#include "tests/support/fake_clock.hpp"

namespace horasafe::testing {

class FakeWaiter : public Waiter {
 public:
  void Idle() override {
    if (++idles > limit) throw std::runtime_error("the wait did not end");
    if (on_idle) on_idle(idles);
  }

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
};

}  // namespace horasafe::testing
