// Day numbers from the date texts of the records, and back.
#pragma once

#include <cstddef>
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

// The characters of a date-time text at 1-based positions first to
// first+count-1, as far as the text has them.
std::string_view Positions(std::string_view text, std::size_t first, std::size_t count);

// Julian day number of a day, month (1 to 12) and full year (Fliegel and Van
// Flandern's formula, every division truncating toward zero). The day only
// adds to the rest: day 0 gives the number of the day before the 1st.
std::int64_t DayNumber(std::int64_t day, std::int64_t month, std::int64_t year);

// The host's packed date word (as DOS stamps a file): the day in bits 0 to
// 4, the month in bits 5 to 8, the years since 1980 in bits 9 to 15.
std::uint16_t PackedDate(std::int64_t day, std::int64_t month, std::int64_t year);
// Julian day number of a packed date word; -1 when the word holds no date
// (0, a day outside 1 to 31 or a month outside 1 to 12).
std::int64_t PackedDateToDay(std::uint16_t packed);

// Julian day number of positions 1 to 9 ("05 Mar 93"); -1 for no valid date.
std::int64_t DateTextToDay(std::string_view text);
// "5 Mar 1993".
std::string DayToDateText(std::int64_t day);
// Seconds since midnight of positions 11 to 18; parts that are no number add nothing.
std::int32_t TimeTextToSeconds(std::string_view text);

}  // namespace horasafe
