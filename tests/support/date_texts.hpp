// Last visits as the door writes them ("21 Dec 26 14:03:09"), for tests
// that need one of today, of some days ago or of a moment just past, on the
// machine's own clock and time zone.
#pragma once

#include <ctime>
#include <string>

namespace horasafe::testing {

// The local time now.
inline std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

// A local time whose fields may run over (a day of 0, minutes taken off
// below 0), carried as mktime carries them, across months and a change of
// summer time.
inline std::tm CarriedOver(std::tm t) {
  t.tm_isdst = -1;
  const std::time_t then = std::mktime(&t);
  std::tm local{};
  localtime_r(&then, &local);
  return local;
}

// The door's date-time text of such a local time.
inline std::string DateTimeTextOf(std::tm t) {
  const std::tm local = CarriedOver(t);
  char text[32];
  std::strftime(text, sizeof text, "%d %b %y %H:%M:%S", &local);
  return text;
}

// The day `days` before today at the time of day given.
inline std::string DaysAgoAt(int days, int hour, int minute, int second) {
  std::tm t = LocalNow();
  t.tm_mday -= days;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return DateTimeTextOf(t);
}

// "21 Dec 26 00:00:00" for today.
inline std::string TodayAtMidnight() { return DaysAgoAt(0, 0, 0, 0); }

}  // namespace horasafe::testing
