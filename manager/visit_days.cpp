#include "manager/visit_days.hpp"

#include <cstring>
#include <optional>

#include "util/date_arith.hpp"

namespace horasafe {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number in the day's or the year's two positions (fewer at the end of
// a short text), read as ParseInteger reads any number: digits, after one
// leading blank or sign; nothing else.
std::optional<int> TwoPlaceNumber(std::string_view text) {
  if (text.size() == 2 && IsDigit(text[0]) && IsDigit(text[1])) return (text[0] - '0') * 10 + (text[1] - '0');
  if (text.size() == 1) return IsDigit(text[0]) ? std::optional<int>(text[0] - '0') : std::nullopt;
  if (text.size() != 2 || !IsDigit(text[1])) return std::nullopt;
  switch (text[0]) {
    case ' ':
    case '+': return text[1] - '0';
    case '-': return -(text[1] - '0');
    default: return std::nullopt;
  }
}

// The three characters as one number, each letter in lower case: setting
// the bit of 32 makes a lower-case letter only of its own upper-case one and
// itself, and of no other character.
constexpr std::uint32_t MonthKey(const char* name) {
  const auto lower = [](char c) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c) | 0x20); };
  return lower(name[0]) << 16 | lower(name[1]) << 8 | lower(name[2]);
}

// The number (1 to 12) of the month of that key; 0 for none.
int MonthOf(std::uint32_t key) {
  switch (key) {
    case MonthKey("jan"): return 1;
    case MonthKey("feb"): return 2;
    case MonthKey("mar"): return 3;
    case MonthKey("apr"): return 4;
    case MonthKey("may"): return 5;
    case MonthKey("jun"): return 6;
    case MonthKey("jul"): return 7;
    case MonthKey("aug"): return 8;
    case MonthKey("sep"): return 9;
    case MonthKey("oct"): return 10;
    case MonthKey("nov"): return 11;
    case MonthKey("dec"): return 12;
    default: return 0;
  }
}

// The number of a three-letter month name, letter case aside; 0 for none.
int MonthOf(std::string_view text) { return text.size() == 3 ? MonthOf(MonthKey(text.data())) : 0; }

// Two digits at the place; -1 when they are not.
int TwoDigits(const char* at) { return IsDigit(at[0]) && IsDigit(at[1]) ? (at[0] - '0') * 10 + (at[1] - '0') : -1; }

}  // namespace

VisitDays::VisitDays() {
  for (std::size_t row = 0; row <= kNoYearNumber; ++row) {
    // Year digits that are no number count as 1900.
    const std::int64_t year =
        row == kNoYearNumber ? 1900 : FullYear(static_cast<std::int64_t>(row) + kLowestYearNumber);
    for (std::size_t m = 0; m < 12; ++m) month_starts_[row][m] = DayNumber(0, static_cast<std::int64_t>(m) + 1, year);
  }
}

std::int64_t VisitDays::DayFrom(int day, int month, std::optional<int> year_number) const {
  if (day < 1 || day > 31 || month == 0) return -1;
  const std::size_t row = year_number ? static_cast<std::size_t>(*year_number - kLowestYearNumber) : kNoYearNumber;
  return day + month_starts_[row][static_cast<std::size_t>(month - 1)];
}

std::int64_t VisitDays::DayOfDate(std::string_view text) const {
  return DayFrom(TwoPlaceNumber(Positions(text, 1, 2)).value_or(0), MonthOf(Positions(text, 4, 3)),
                 TwoPlaceNumber(Positions(text, 8, 2)));
}

// Most dates are two digits, a month and two digits, read straight away.
std::int64_t VisitDays::DayOfNineCharacters(const char* text) const {
  int day = TwoDigits(text);
  if (day < 0) day = TwoPlaceNumber({text, 2}).value_or(0);
  if (day < 1 || day > 31) return -1;
  const int month = MonthOf(MonthKey(text + 3));
  if (month == 0) return -1;
  const int year = TwoDigits(text + 7);
  return DayFrom(day, month, year >= 0 ? std::optional<int>(year) : TwoPlaceNumber({text + 7, 2}));
}

std::int64_t VisitDays::DayOf(std::string_view text) {
  if (text.size() < kDateWidth) return DayOfDate(text);
  if (known_ && std::memcmp(text.data(), date_.data(), kDateWidth) == 0) return day_;
  std::memcpy(date_.data(), text.data(), kDateWidth);
  known_ = true;
  day_ = DayOfNineCharacters(text.data());
  return day_;
}

}  // namespace horasafe
