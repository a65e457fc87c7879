// Day numbers from the date texts of the records, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace horasafe {

// The two-digit years of the date texts: 80 to 99 are 1980 to 1999, 00 to
// 79 are 2000 to 2079, so that the bank's dates on both sides of 2000 count
// their days right.
inline constexpr std::int64_t kFirstYearOf1900s = 80;
std::int64_t FullYear(std::int64_t two_digits);

// The number (1 to 12) of a three-letter month name, letter case aside; 0
// for none.
int MonthNumber(std::string_view name);

// Julian day number of positions 1 to 9 ("05 Mar 93"); -1 for no valid date.
std::int64_t DateTextToDay(std::string_view text);
// "5 Mar 1993".
std::string DayToDateText(std::int64_t day);
// Seconds since midnight of positions 11 to 18; parts that are no number add nothing.
std::int32_t TimeTextToSeconds(std::string_view text);

}  // namespace horasafe
