/*
 * Pins the date arithmetic to known day numbers, for texts and for packed words, and the time of
 * day to known seconds. Refused dates are expected as -1, while unreadable years and time parts
 * are expected to fall back to a default.
 */
#include "util/date_arith.hpp"

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(DateTextToDay, Examples) {
  const struct {
    const char* text;
    std::int64_t day;
  } cases[] = {
      {"05 Mar 93 14:07:09", 2449052},
      {"01 Jan 00 00:00:00", 2451545},  // 2000
      {"31 Dec 99 23:59:59", 2451544},  // the day before
      {"01 Jan 80", 2444240},           // the first year read as 19xx
      {"31 Dec 79", 2480764},           // the last year read as 20xx
      {"20 Dec 26", 2461395},
      {"05 mar 93", 2449052},
      {"05 MAR 93", 2449052},
      {"05 Xyz 93", -1},
      {"00 Mar 93", -1},
      {"32 Mar 93", -1},
      {"                  ", -1},
      {"", -1},
      {"05 Mar xx", 2415084},  // 5 March 1900
  };
  for (const auto& c : cases) EXPECT_EQ(DateTextToDay(c.text), c.day) << c.text;
}

// Days up to 31 are accepted in every month and the surplus runs on into the next: 31 Feb 93 is
// three days past the 28th, hence 3 March.
TEST(DateTextToDay, MonthLengthIsNotChecked) {
  EXPECT_NE(DateTextToDay("29 Feb 92"), DateTextToDay("01 Mar 92"));
  EXPECT_NE(DateTextToDay("29 Feb 00"), DateTextToDay("01 Mar 00"));  // 2000 was a leap year
  EXPECT_EQ(DateTextToDay("29 Feb 00"), DateTextToDay("28 Feb 00") + 1);
  EXPECT_EQ(DateTextToDay("29 Feb 26"), DateTextToDay("01 Mar 26"));
  EXPECT_EQ(DateTextToDay("29 Feb 93"), DateTextToDay("01 Mar 93"));
  EXPECT_EQ(DateTextToDay("31 Apr 93"), DateTextToDay("01 May 93"));
  EXPECT_EQ(DateTextToDay("31 Feb 93"), DateTextToDay("03 Mar 93"));
}

// The expected days carry no leading zero, unlike the texts DateTextToDay reads.
TEST(DayToDateText, InverseOfTheDayNumber) {
  const struct {
    std::int64_t day;
    const char* text;
  } cases[] = {
      {2449052, "5 Mar 1993"},
      {2415021, "1 Jan 1900"},
      {2451545, "1 Jan 2000"},
      {2448682, "29 Feb 1992"},
  };
  for (const auto& c : cases) EXPECT_EQ(DayToDateText(c.day), c.text) << c.day;
}

// 5A25h splits into 45 years after 1980, month 1 and day 5. The year 2107 is the last that fits,
// 1980 plus the 127 of seven bits.
TEST(PackedDate, TheHostsDateWord) {
  const struct {
    std::uint16_t packed;
    std::int64_t day;
  } cases[] = {
      {0x5A25, 2460681},  // 5 Jan 2025
      {PackedDate(5, 1, 2027), 2461411},
      {PackedDate(1, 1, 1980), 2444240},
      {PackedDate(31, 12, 2107), DayNumber(31, 12, 2107)},
      {0, -1},       // never stamped
      {0x5A20, -1},  // day 0
      {0x5A05, -1},  // month 0
      {0x5BA5, -1},  // month 13
  };
  for (const auto& c : cases) EXPECT_EQ(PackedDateToDay(c.packed), c.day) << std::hex << c.packed;
}

TEST(TimeTextToSeconds, PartsThatAreNoNumberAddNothing) {
  EXPECT_EQ(TimeTextToSeconds("05 Mar 93 14:07:09"), 50829);
  // The hour is dropped but the rest still counts: 7 * 60 + 9 = 429.
  EXPECT_EQ(TimeTextToSeconds("05 Mar 93 ab:07:09"), 429);
  // The text ends at position 9, before the hour's place at 11, so all three parts come out empty.
  EXPECT_EQ(TimeTextToSeconds("05 Mar 93"), 0);
}

TEST(DateSortKey, HeldExactlyBeyond32Bits) {
  const std::int64_t key = DateTextToDay("05 Mar 93 14:07:09") * 86400 + TimeTextToSeconds("05 Mar 93 14:07:09");
  // The key is about 211 thousand million, so the LL is needed to keep the expected product from
  // overflowing a 32-bit int.
  EXPECT_EQ(key, 2449052LL * 86400 + 50829);
}

}  // namespace
}  // namespace horasafe
