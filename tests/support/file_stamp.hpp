// Sets a file's modification time to a local time of day.
#pragma once

#include <utime.h>

#include <ctime>
#include <string>

namespace horasafe::testing {

inline bool StampLocal(const std::string& path, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 15;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  const utimbuf times{when, when};
  return utime(path.c_str(), &times) == 0;
}

}  // namespace horasafe::testing
