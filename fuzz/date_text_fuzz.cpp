// The date and time texts of the records ("05 Mar 93 14:07:09"): the input
// is such a text, read for its day number, its time of day and its month
// name, and the day number written back as a date.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "util/date_arith.hpp"
#include "util/text.hpp"

using horasafe::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int64_t day = horasafe::DateTextToDay(text);
  if (day != -1) {
    const std::string written = horasafe::DayToDateText(day);
    Require(written.find("xxx") == std::string::npos, "a valid date has a month");
  }
  const std::int32_t seconds = horasafe::TimeTextToSeconds(text);
  Require(seconds > -400000 && seconds < 400000, "two-digit hours, minutes and seconds");
  const int month = horasafe::MonthNumber(text.substr(0, std::min<std::size_t>(text.size(), 3)));
  Require(month >= 0 && month <= 12, "a month number is 0 to 12");
  (void)horasafe::ParseInteger(text);
  (void)horasafe::ParseReal(text);
  return 0;
}
