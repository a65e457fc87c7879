// The clock of the machine, as the programs see it: local date and time of day.
#pragma once

#include <chrono>

namespace horasafe {

struct LocalTime {
  int year = 1993;  // full year
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  // How far the second that Now() reads has run, so that a wait for a later
  // second of this clock can last just as long as it must. A clock that
  // moves in whole seconds only (a test's) is always at a second's start.
  virtual std::chrono::milliseconds IntoSecond() const { return std::chrono::milliseconds(0); }
};

}  // namespace horasafe
