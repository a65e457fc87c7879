/*
 * Checks the fixed-width date texts and the seconds readings across midnight. A fake clock is set
 * by hand, so no result depends on the real time. The Timing tests set its public fields where
 * needed, move the clock and then read; Timing holds a reference to the clock, so the clock is
 * declared first and outlives it.
 */
#include "util/time_texts.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"

namespace horasafe {
namespace {

using testing::FakeClock;

TEST(DateTexts, FixedWidthsWithLeadingZeros) {
  // The values run year, month, day, hour, minute, second; the year is shown by its last two
  // digits.
  const LocalTime t{1994, 1, 5, 14, 3, 9};
  EXPECT_EQ(DateText(t), "05 Jan 94 ");
  EXPECT_EQ(DateTimeText(t), "05 Jan 94 14:03:09");
  EXPECT_EQ(LogDate(t), "05 Jan ");
  EXPECT_EQ(LogStamp(t), "05 Jan 14:03:09 ");
  EXPECT_EQ(DateText(LocalTime{2005, 12, 31, 0, 0, 0}), "31 Dec 05 ");
  EXPECT_EQ(DateText(LocalTime{1999, 6, 1, 0, 0, 0}), "01 Jun 99 ");
}

TEST(Timing, DateTimeTextSetsNowSeconds) {
  FakeClock clock(LocalTime{1993, 3, 5, 14, 7, 9});
  Timing timing(clock);
  EXPECT_EQ(timing.DateTimeText(), "05 Mar 93 14:07:09");
  // 14 * 3600 + 7 * 60 + 9 = 50829.
  EXPECT_EQ(timing.NowSeconds, 50829);
}

// In the second row the clock reads 5, less than the start at 82800, so a day is added: 86405. A
// start at 0 can never be undercut, so the third row stays at 19 * 3600.
TEST(Timing, MidnightRule) {
  const struct {
    int start_h, start_m, start_s;
    int now_h, now_m, now_s;
    std::int32_t expected;
  } cases[] = {
      {23, 0, 0, 23, 59, 59, 86399},
      {23, 0, 0, 0, 0, 5, 86405},
      {0, 0, 0, 19, 0, 0, 68400},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    Timing timing(clock);
    timing.StartSeconds = c.start_h * 3600 + c.start_m * 60 + c.start_s;
    clock.SetTime(c.now_h, c.now_m, c.now_s);
    EXPECT_EQ(timing.SecondsSinceMidnight(), c.expected);
  }
}

TEST(Timing, LastActivityPastMidnightKeepsTheDayAdded) {
  FakeClock clock;
  Timing timing(clock);
  timing.StartSeconds = 23 * 3600;
  clock.SetTime(0, 0, 5);
  // LastActivity is stored with the day already added, 86405. A minute later the raw 65 is below
  // it and becomes 86465, so the difference is 60.
  timing.LastActivity = timing.SecondsSinceMidnight();
  clock.SetTime(0, 1, 5);
  EXPECT_EQ(timing.SecondsSinceMidnight() - timing.LastActivity, 60);
}

// How long a wait lasts until a later reading of the door's seconds: to the
// part of a second the clock has run, and over midnight by the midnight rule.
TEST(Timing, TimeUntilALaterSecond) {
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    int now_h, now_m, now_s;
    milliseconds into_second;
    std::int32_t last_activity;
    std::int32_t until;
    milliseconds expected;
  } cases[] = {
      {"a minute on", 14, 3, 9, milliseconds(0), 50589, 50650, milliseconds(61000)},
      {"partway into the second", 14, 3, 9, milliseconds(400), 50589, 50650, milliseconds(60600)},
      {"the next second", 14, 3, 9, milliseconds(999), 50589, 50590, milliseconds(1)},
      {"the second read now", 14, 3, 9, milliseconds(400), 50589, 50589, milliseconds(0)},
      {"a second gone by", 14, 3, 9, milliseconds(0), 50589, 50500, milliseconds(0)},
      {"over midnight, before it", 23, 59, 30, milliseconds(0), 86370, 86431, milliseconds(61000)},
      {"over midnight, after it", 0, 0, 10, milliseconds(250), 86370, 86431, milliseconds(20750)},
  };
  // StartSeconds stays 0, so the day is added through LastActivity alone. In the last row the raw
  // 10 becomes 86410, and 21 seconds less 250 ms leave 20750 ms.
  for (const auto& c : cases) {
    FakeClock clock;
    Timing timing(clock);
    timing.LastActivity = c.last_activity;
    clock.SetTime(c.now_h, c.now_m, c.now_s);
    clock.into_second = c.into_second;
    EXPECT_EQ(timing.TimeUntil(c.until), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace horasafe
