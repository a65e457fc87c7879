// The welcome, the days since the last visit, the daily reset and the
// interest, in whole calls on the fake clock.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::SessionRun;

std::string BankWith(const BankRecord& account) {
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("01 Dec 26 10:00:00");
  header.SetBalance(5);
  return std::string(reinterpret_cast<const char*>(header.data()), 64) +
         std::string(reinterpret_cast<const char*>(account.data()), 64);
}

struct Visit {
  std::string_view last_visit;
  int balance = 100;
  int today_net = 0;
  int transferred = 0;
};

class WelcomeRun : public SessionRun {
 protected:
  // One call that quits at the first menu (or does what `keys` say).
  void Call(const std::string& config, const Visit& v, LocalTime now, std::vector<std::string> keys = {"Q\r"}) {
    clock.Set(now);
    Config(config);
    WriteCaller(Caller());
    BankRecord account;
    account.SetName("John Smith");
    account.SetLastVisit(v.last_visit);
    account.SetBalance(static_cast<std::int16_t>(v.balance));
    account.SetTodayNet(static_cast<std::int16_t>(v.today_net));
    account.SetTransferredToday(static_cast<std::uint8_t>(v.transferred));
    account.SetPrivLevel(2);
    dir.Write("Horasafe.Dat", BankWith(account));
    console.screen.clear();
    waiter.idles = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) Keys(static_cast<int>(i) + 1, keys[i]);
    EXPECT_EQ(Run(), 0);
  }
  // The lines of the first pass between the title and the status line.
  std::string FirstPassGreeting() const {
    const std::size_t begin = console.screen.find(".------+\n\r\n\r") + 12;
    const std::size_t end = console.screen.find(" Minutes Remain.", begin);
    return console.screen.substr(begin, console.screen.rfind("\n\n\r", end) + 3 - begin);
  }
};

const std::string kWelcomeBack = " Welcome back to the Time Bank `John Smith'.\n\n\r";

TEST_F(WelcomeRun, DaysAreWhole24HourPeriodsAndInterestIsPaidOnTheBalance) {
  struct Case {
    const char* what;
    std::string config;
    Visit visit;
    LocalTime now;
    std::string greeting;  // after the welcome line
    int balance_shown;
  };
  const LocalTime march3_0959{1993, 3, 3, 9, 59, 59};
  const LocalTime march3_1000{1993, 3, 3, 10, 0, 0};
  const LocalTime march4_1000{1993, 3, 4, 10, 0, 0};
  const LocalTime dec20{2026, 12, 20, 14, 3, 9};
  const Case cases[] = {
      {"one day short of two",
       "",
       {"01 Mar 93 10:00:00"},
       march3_0959,
       " It's been 1 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r",
       100},
      {"two days to the second",
       "",
       {"01 Mar 93 10:00:00"},
       march3_1000,
       " It's been 2 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r",
       100},
      {"yesterday evening to this morning is no day",
       "",
       {"02 Mar 93 22:00:00"},
       LocalTime{1993, 3, 3, 8, 0, 0},
       "",
       100},
      {"a day per cent",
       "INTEREST 1\r\n",
       {"01 Mar 93 10:00:00", 200},
       march4_1000,
       " It's been 3 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of 1 % per day is 6 minutes.\n\n\r",
       206},
      {"too little to pay",
       "INTEREST .1\r\n",
       {"01 Mar 93 10:00:00", 200},
       march4_1000,
       " It's been 3 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r",
       200},
      {"a rate per week",
       "INTEREST .2\r\n",
       {"01 Mar 93 10:00:00", 500},
       LocalTime{1993, 3, 3, 10, 0, 0},
       " It's been 2 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of 1.404 % per week is 2 minutes.\n\n\r",
       502},
      {"a rate per month",
       "INTEREST .05\r\n",
       {"01 Mar 93 10:00:00", 1000},
       LocalTime{1993, 3, 11, 10, 0, 0},
       " It's been 10 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of 1.52 % per month is 5 minutes.\n\n\r",
       1005},
      {"a rate per year",
       "INTEREST .01\r\n",
       {"01 Mar 93 10:00:00", 1000},
       LocalTime{1993, 12, 26, 10, 0, 0},
       " It's been 300 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of 3.65 % per year is 30 minutes.\n\n\r",
       1030},
      {"a rate below one per cent loses its leading zero",
       "INTEREST .0013699\r\n",
       {"01 Mar 93 10:00:00", 32000},
       LocalTime{1995, 11, 26, 10, 0, 0},
       " It's been 1000 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of .5 % per year is 438 minutes.\n\n\r",
       32438},
      {"one minute",
       "INTEREST 1\r\n",
       {"01 Mar 93 10:00:00", 100},
       LocalTime{1993, 3, 2, 10, 0, 0},
       " It's been 1 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of 1 % per day is 1 minute.\n\n\r",
       101},
      {"interest that would pass 32767 stops there",
       "INTEREST 10\r\n",
       {"01 Mar 93 10:00:00", 32000},
       march4_1000,
       " It's been 3 days since your last visit on `01 Mar 93 10:00:00'.\n\n\r"
       " Calculated interest of 10 % per day is 767 minutes.\n\n\r",
       32767},
      {"a last visit on the other side of 2000",
       "",
       {"31 Dec 99 12:00:00"},
       dec20,
       " It's been 9851 days since your last visit on `31 Dec 99 12:00:00'.\n\n\r",
       100},
      {"29 February 2000 is a day",
       "",
       {"28 Feb 00 12:00:00"},
       LocalTime{2000, 3, 1, 12, 0, 0},
       " It's been 2 days since your last visit on `28 Feb 00 12:00:00'.\n\n\r",
       100},
      // No date at all counts as a visit today, instead of millions of days.
      {"a last visit that is no date", "INTEREST 1\r\n", {"xx Xyz 99 12:00:00", 200}, dec20, "", 200},
      {"the clock set back", "INTEREST 1\r\n", {"25 Dec 26 12:00:00", 200}, dec20, "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call(c.config, c.visit, c.now);
    EXPECT_EQ(FirstPassGreeting(), kWelcomeBack + c.greeting);
    EXPECT_NE(console.screen.find(std::string(" ") + std::to_string(c.balance_shown) + " Minutes on Account."),
              std::string::npos)
        << console.screen;
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(WelcomeRun, DaysOfInterestLimitsOnlyTheWithdrawalAllowance) {
  // 50 minutes of interest are paid; 15 of them raise the day's ceiling.
  Call("INTEREST .5\r\nDAYSOFINTEREST 3\r\nNORMAL 60 0\r\n", {"01 Mar 93 10:00:00", 1000},
       LocalTime{1993, 3, 11, 10, 0, 0});
  EXPECT_NE(console.screen.find(" Calculated interest of 3.51 % per week is 50 minutes.\n\n\r Maximum withdrawal is "
                                "30 Minutes.\n\n\r 45 Minutes Remain.  1050 Minutes on Account."),
            std::string::npos)
      << console.screen;
}

TEST_F(WelcomeRun, ANewDayResetsTheDailyCountersWhenThePassWritesTheAccount) {
  Call("", {.last_visit = "19 Dec 26 10:00:00", .balance = 100, .today_net = 25, .transferred = 7},
       LocalTime{2026, 12, 20, 14, 3, 9}, {"D\r", "5\r", "Q\r"});
  EXPECT_EQ(Record(1).TodayNet(), 5);
  EXPECT_EQ(Record(1).TransferredToday(), 0);
  EXPECT_EQ(Record(1).LastKind(), LastKindValue::KindDeposit);
  // The welcome is shown once a run, the days only while the old visit stands.
  EXPECT_EQ(console.screen.find("Welcome"), console.screen.rfind("Welcome"));
  EXPECT_EQ(console.screen.find("It's been"), console.screen.rfind("It's been"));
}

TEST_F(WelcomeRun, APassThatWritesNothingPaysTheSameInterestAgainOnce) {
  Call("INTEREST 1\r\n", {"17 Dec 26 10:00:00", 200}, LocalTime{2026, 12, 20, 14, 3, 9},
       {"D\r", "x\r", "D\r", "1\r", "Q\r"});
  const std::string paid = " Calculated interest of 1 % per day is 6 minutes.";
  const std::size_t first = console.screen.find(paid);
  ASSERT_NE(first, std::string::npos);
  const std::size_t second = console.screen.find(paid, first + 1);
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(console.screen.find(paid, second + 1), std::string::npos);
  EXPECT_EQ(Record(1).Balance(), 207);
}

}  // namespace
}  // namespace horasafe
