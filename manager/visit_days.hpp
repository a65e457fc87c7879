// The day numbers of the accounts' last visits, for the purge's pass over
// every account of the bank data file. Each is the day number DateTextToDay
// gives for the text, valid or damaged, to the last detail, but cheaper: the
// parse looks once at each of the date's nine characters (a switch on the
// month's first letter instead of a comparison with every month name), the
// first day of each month of every year a date text can name is worked out
// once, and the date of the account before is remembered, since accounts
// that called on the same day often stand side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace horasafe {

class VisitDays {
 public:
  VisitDays();

  // DateTextToDay(text): the day number of positions 1 to 9, -1 for no date.
  std::int64_t DayOf(std::string_view text);

 private:
  static constexpr std::size_t kDateWidth = 9;
  // The year's two positions hold -9 to 99, or no number at all.
  static constexpr int kLowestYearNumber = -9;
  static constexpr std::size_t kNoYearNumber = 99 - kLowestYearNumber + 1;

  // The day number of a text of any length.
  std::int64_t DayOfDate(std::string_view text) const;
  // The same for a text of nine characters or more.
  std::int64_t DayOfNineCharacters(const char* text) const;
  std::int64_t DayFrom(int day, int month, std::optional<int> year_number) const;

  // The day number of day 0 of each month (1 to 12) of every year the two
  // positions can name, by the number they hold (at kNoYearNumber for none:
  // 1900); the day of the month only adds to it.
  std::array<std::array<std::int64_t, 12>, kNoYearNumber + 1> month_starts_{};
  std::array<char, kDateWidth> date_{};  // the last date of nine characters read
  bool known_ = false;                   // date_ holds one
  std::int64_t day_ = -1;                // its day number
};

}  // namespace horasafe
