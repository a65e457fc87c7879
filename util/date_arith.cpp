/*
 * Turns fixed-column date and time texts and packed date words into numbers that can be compared
 * and subtracted, and day numbers back into text. Both date readers check their fields, return -1
 * for those they refuse, and leave the sum to DayNumber, which checks nothing itself. No state is
 * kept between calls.
 */
#include "util/date_arith.hpp"

#include "util/text.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

std::string_view Positions(std::string_view text, std::size_t first, std::size_t count) {
  // Beyond the end the answer is empty, where substr would throw; a first of 0 wraps to a huge
  // value and ends here too.
  if (first - 1 >= text.size()) return {};
  return text.substr(first - 1, count);
}

std::int64_t DayNumber(std::int64_t day, std::int64_t month, std::int64_t year) {
  // t is -1 for January and February and 0 otherwise, so those two count as months 11 and 12 of
  // the year before and a leap day falls at that year's end.
  const std::int64_t t = (month - 14) / 12;
  return day - 32075 + (1461 * (year + 4800 + t)) / 4 + (367 * (month - 2 - 12 * t)) / 12 -
         (3 * ((year + 4900 + t) / 100)) / 4;
}

int MonthNumber(std::string_view name) {
  if (name.size() != 3) return 0;
  for (int m = 1; m <= 12; ++m) {
    const char* month = kMonthNames[m - 1];
    if (UpperChar(name[0]) == UpperChar(month[0]) && UpperChar(name[1]) == UpperChar(month[1]) &&
        UpperChar(name[2]) == UpperChar(month[2])) {
      return m;
    }
  }
  return 0;
}

std::int64_t FullYear(std::int64_t two_digits) {
  return two_digits >= 0 && two_digits < kFirstYearOf1900s ? 2000 + two_digits : 1900 + two_digits;
}

std::uint16_t PackedDate(std::int64_t day, std::int64_t month, std::int64_t year) {
  return static_cast<std::uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

std::int64_t PackedDateToDay(std::uint16_t packed) {
  const std::int64_t day = packed & 0x1F;
  const std::int64_t month = (packed >> 5) & 0x0F;
  const std::int64_t year = 1980 + (packed >> 9);
  // Five bits cannot exceed 31, so the day needs no upper check; four bits can hold months 13 to
  // 15.
  if (day < 1 || month < 1 || month > 12) return -1;
  return DayNumber(day, month, year);
}

std::int64_t DateTextToDay(std::string_view text) {
  // Year digits that are no number count as 1900.
  std::int64_t year = 1900;
  if (const auto y = ParseInteger(Positions(text, 8, 2))) year = FullYear(*y);
  const auto day = ParseInteger(Positions(text, 1, 2));
  const int month = MonthNumber(Positions(text, 4, 3));
  if (!day || month == 0 || *day < 1 || *day > 31) return -1;
  return DayNumber(*day, month, year);
}

std::string DayToDateText(std::int64_t day) {
  std::int64_t l = day + 68569;
  const std::int64_t n = (4 * l) / 146097;
  l = l - (146097 * n + 3) / 4;
  const std::int64_t i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  const std::int64_t j = (80 * l) / 2447;
  const std::int64_t k = l - (2447 * j) / 80;
  // l is 1 for j of 11 or 12, January and February, which moves them into the next year.
  l = j / 11;
  const std::int64_t month = j + 2 - 12 * l;
  const std::int64_t year = 100 * (n - 49) + i + l;
  const std::string name = (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "xxx";
  // Not a text for DateTextToDay: in "15 Mar 1993" positions 8 and 9 hold 19, which would read as
  // 2019.
  return Decimal(k) + " " + name + " " + Decimal(year);
}

std::int32_t TimeTextToSeconds(std::string_view text) {
  std::int32_t seconds = 0;
  if (const auto h = ParseInteger(Positions(text, 11, 2))) seconds += static_cast<std::int32_t>(*h * 3600);
  if (const auto m = ParseInteger(Positions(text, 14, 2))) seconds += static_cast<std::int32_t>(*m * 60);
  if (const auto s = ParseInteger(Positions(text, 17, 2))) seconds += static_cast<std::int32_t>(*s);
  return seconds;
}

}  // namespace horasafe
