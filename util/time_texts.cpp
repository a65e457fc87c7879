#include "util/time_texts.hpp"

#include <cstdio>

namespace horasafe {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

std::string TwoDigits(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", ((v % 100) + 100) % 100);
  return buffer;
}

std::string MonthName(int month) { return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "xxx"; }

std::string TimeOfDayText(const LocalTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

}  // namespace

std::int32_t TimeOfDaySeconds(const LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

std::string DateText(const LocalTime& t) {
  return TwoDigits(t.day) + " " + MonthName(t.month) + " " + TwoDigits(t.year) + " ";
}

std::string DateTimeText(const LocalTime& t) { return DateText(t) + TimeOfDayText(t); }

std::string LogDate(const LocalTime& t) { return TwoDigits(t.day) + " " + MonthName(t.month) + " "; }

std::string LogStamp(const LocalTime& t) { return LogDate(t) + TimeOfDayText(t) + " "; }

std::int32_t Timing::SecondsSinceMidnight() const {
  std::int32_t t = TimeOfDaySeconds(clock_.Now());
  if (t < LastActivity || t < StartSeconds) t += 86400;
  return t;
}

std::chrono::milliseconds Timing::TimeUntil(std::int32_t seconds) const {
  // The part of the second is read before the second itself: should the
  // second turn between the two readings, the time comes out a second short
  // and the wait ends early (and is taken up again), never late.
  const std::chrono::milliseconds into = clock_.IntoSecond();
  const std::int32_t now = SecondsSinceMidnight();
  if (seconds <= now) return std::chrono::milliseconds(0);
  return std::chrono::seconds(seconds - now) - into;
}

std::string Timing::DateTimeText() {
  const LocalTime now = clock_.Now();
  NowSeconds = TimeOfDaySeconds(now);
  return horasafe::DateTimeText(now);
}

std::string Timing::DateText() const { return horasafe::DateText(clock_.Now()); }

std::string Timing::LogStamp() const { return horasafe::LogStamp(clock_.Now()); }

}  // namespace horasafe
