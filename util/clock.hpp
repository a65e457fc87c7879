// The clock of the machine, as the programs see it: local date and time of day.
#pragma once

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
};

}  // namespace horasafe
