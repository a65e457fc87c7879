// Date and time texts of the screens, the records and the log, and the door's
// seconds-since-midnight readings with their midnight rule.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "util/clock.hpp"

namespace horasafe {

extern const char* const kMonthNames[12];

std::int32_t TimeOfDaySeconds(const LocalTime& t);
// "05 Jan 94 " (10 characters).
std::string DateText(const LocalTime& t);
// "05 Jan 94 14:03:09" (18 characters).
std::string DateTimeText(const LocalTime& t);
// "05 Jan " (7 characters).
std::string LogDate(const LocalTime& t);
// "05 Jan 14:03:09 " (16 characters).
std::string LogStamp(const LocalTime& t);

// The door's clock readings: the start of the program, the start of the
// current wait for input and the time of the last date-time text.
class Timing {
 public:
  explicit Timing(const Clock& clock) : clock_(clock) {}

  // Seconds since midnight; once midnight has passed since the start or the
  // last activity, readings are one day larger, so differences stay right.
  std::int32_t SecondsSinceMidnight() const;
  // How long until SecondsSinceMidnight reads `seconds`: nothing when it
  // does already.
  std::chrono::milliseconds TimeUntil(std::int32_t seconds) const;
  // The current date-time text; also sets NowSeconds.
  std::string DateTimeText();
  std::string DateText() const;
  std::string LogStamp() const;
  const Clock& clock() const { return clock_; }

  std::int32_t StartSeconds = 0;
  std::int32_t LastActivity = 0;
  std::int32_t NowSeconds = 0;

 private:
  const Clock& clock_;
};

}  // namespace horasafe
