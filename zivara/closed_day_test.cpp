/*
 * Checks ClosedDayOf with one table of cases. Each row gives a visit text, a packed date of the
 * last call, a record size and the expected pair of day numbers, or nothing. The loop builds a
 * fresh account and holder from the row, so no row depends on another.
 */
#include "zivara/closed_day.hpp"

#include <gtest/gtest.h>

#include "util/date_arith.hpp"

namespace horasafe::zivara {
namespace {

// The host's new day closes the day of an account's minutes only when the
// record holds the date of the last call, both dates are dates, and the
// last call is on a later day than the last visit.
TEST(ClosedDayOf, ALaterDayOfTheLastCallThanOfTheLastVisit) {
  // The day is in the low five bits and the month in the four above, so rows below can spoil one
  // part alone: clearing 0x01E0 gives month 0, and putting in 13 << 5 gives month 13.
  const std::uint16_t jan_5 = PackedDate(5, 1, 2027);
  const std::uint16_t jan_6 = PackedDate(6, 1, 2027);
  // Other days are counted from these: day_5 - 5 is 31 December 2026.
  const std::int64_t day_5 = DayNumber(5, 1, 2027);
  const std::int64_t day_6 = DayNumber(6, 1, 2027);
  const struct {
    const char* what;
    const char* last_visit;
    std::uint16_t last_call;
    // Only this number tells ClosedDayOf how long the record is; the holder is filled the same way
    // at 180 bytes as at 460.
    std::size_t size;
    std::optional<std::pair<std::int64_t, std::int64_t>> closed;
  } cases[] = {
      {"a visit at 23:57, the host's new day after midnight", "05 Jan 27 23:57:00", jan_6, 460, {{day_5, day_6}}},
      {"a week later", "05 Jan 27 12:00:00", PackedDate(12, 1, 2027), 460, {{day_5, day_5 + 7}}},
      {"across the turn of the year", "31 Dec 26 23:59:59", jan_5, 460, {{day_5 - 5, day_5}}},
      {"a record of 200 bytes holds the date", "05 Jan 27 23:57:00", jan_6, 200, {{day_5, day_6}}},
      {"the same day", "06 Jan 27 00:02:00", jan_6, 460, std::nullopt},
      {"a last call before the visit", "06 Jan 27 10:00:00", jan_5, 460, std::nullopt},
      {"a 180-byte record has no such date", "05 Jan 27 23:57:00", jan_6, 180, std::nullopt},
      {"a record that ends inside the date", "05 Jan 27 23:57:00", jan_6, 193, std::nullopt},
      {"no date of the last call", "05 Jan 27 23:57:00", 0, 460, std::nullopt},
      {"a month 0", "05 Jan 27 23:57:00", static_cast<std::uint16_t>(jan_6 & ~0x01E0), 460, std::nullopt},
      {"a month 13", "05 Jan 27 23:57:00", static_cast<std::uint16_t>((jan_6 & ~0x01E0) | 13 << 5), 460, std::nullopt},
      {"a day 0", "05 Jan 27 23:57:00", static_cast<std::uint16_t>(jan_6 & ~0x1F), 460, std::nullopt},
      {"a last visit that is no date", "xx Jan 27 23:57:00", jan_6, 460, std::nullopt},
      {"a last visit with no month", "05 Foo 27 23:57:00", jan_6, 460, std::nullopt},
      {"an empty last visit", "", jan_6, 460, std::nullopt},
  };
  for (const auto& c : cases) {
    BankRecord account;
    account.SetLastVisit(c.last_visit);
    UserRecord holder;
    holder.SetLastCallDate(c.last_call);
    const auto got = ClosedDayOf(account, holder, c.size);
    // Must stop the test on a mismatch: the lines below read c.closed, which may be empty.
    ASSERT_EQ(got.has_value(), c.closed.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->made, c.closed->first) << c.what;
      EXPECT_EQ(got->begun, c.closed->second) << c.what;
    }
  }
}

}  // namespace
}  // namespace horasafe::zivara
