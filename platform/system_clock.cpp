#include "platform/system_clock.hpp"

#include <ctime>

namespace horasafe {

namespace {

// The system's real-time clock, read in full. Both readings come from it:
// time() may run a clock tick behind, and a wait timed to the turn of a
// second would then wake to the second before and sleep a whole one more.
timespec RealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace

LocalTime SystemClock::Now() const {
  const std::time_t now = RealTime().tv_sec;
  std::tm local{};
  localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
}

std::chrono::milliseconds SystemClock::IntoSecond() const {
  return std::chrono::milliseconds(RealTime().tv_nsec / 1000000);
}

}  // namespace horasafe
