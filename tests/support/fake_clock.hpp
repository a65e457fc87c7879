// A clock that stands still until the test moves it.
#pragma once

#include "util/clock.hpp"

namespace horasafe::testing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime t = {}) : now_(t) {}
  LocalTime Now() const override { return now_; }
  std::chrono::milliseconds IntoSecond() const override { return into_second; }
  void Set(LocalTime t) { now_ = t; }
  void SetTime(int hour, int minute, int second) {
    now_.hour = hour;
    now_.minute = minute;
    now_.second = second;
  }

  // How far the current second has run.
  std::chrono::milliseconds into_second{0};

 private:
  LocalTime now_;
};

}  // namespace horasafe::testing
