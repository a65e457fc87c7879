#include "util/time_texts.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"

namespace horasafe {
namespace {

using testing::FakeClock;

TEST(DateTexts, FixedWidthsWithLeadingZeros) {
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
  EXPECT_EQ(timing.NowSeconds, 50829);
}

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
  timing.LastActivity = timing.SecondsSinceMidnight();
  clock.SetTime(0, 1, 5);
  EXPECT_EQ(timing.SecondsSinceMidnight() - timing.LastActivity, 60);
}

}  // namespace
}  // namespace horasafe
