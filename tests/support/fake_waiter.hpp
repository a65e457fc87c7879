// The pause of a waiting loop in a test: it takes no real time; instead it
// counts the pauses, notes how long each was asked to last at most, and lets
// the test act in them (move the fake clock, type a key, drop the carrier).
// A loop that would never end fails the test. Its own moment moves on by
// `pause` with each pause, so that a lone ESC on the line turns into the ESC
// key after a few pauses. Since the test may have changed anything, the look
// after a pause asks the line and the keyboard everything, unless the test
// says what the pause saw (`woken`).
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/wait.hpp"
#include "tests/support/fake_clock.hpp"

namespace horasafe::testing {

class FakeWaiter : public Waiter {
 public:
  Woken Idle(TimePoint until) override {
    if (++idles > limit) throw std::runtime_error("the wait did not end");
    asked.push_back(until == TimePoint::max() ? kUntilInput : until - moment);
    moment += pause;
    if (on_idle) on_idle(idles);
    return woken;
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

  // What `asked` notes for a pause that no time of its own ends.
  static constexpr TimePoint::duration kUntilInput = TimePoint::duration::max();

  std::function<void(int idle)> on_idle;  // called with the number of the pause
  int idles = 0;
  int limit = 100000;
  TimePoint moment{};
  std::chrono::milliseconds pause{20};
  Woken woken;  // what each pause tells the look after it
  // For each pause, the longest it was asked to last (from its moment).
  std::vector<TimePoint::duration> asked;
};

}  // namespace horasafe::testing
