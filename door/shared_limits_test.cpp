// Calls under an account limit and interest while another line books on the
// same account: the limit's cut counts once, a deposit that no longer fits
// under the limit goes back to the caller's time, and the purge run writes
// away the marks it takes off young accounts.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::AccountOf;
using testing::BankFileOf;
using testing::I16At;
using testing::SessionRun;

class SharedLimits : public SessionRun {
 public:
  // John Smith with `balance` minutes, last seen `visit`.
  void MakeBank(const std::string& config, int balance, const std::string& visit) {
    std::filesystem::remove("BANK.LOG");
    Config(config);
    WriteCaller(Caller());
    BankRecord john = AccountOf("John Smith", balance);
    john.SetLastVisit(visit);
    dir.Write("Horasafe.Dat", BankFileOf({john, AccountOf("Mary Jones", 40)}));
  }
};

// The other line had the visit (its welcome paid the interest and cut the
// balance to the limit) and took 5; this line takes 10 of what it showed.
TEST_F(SharedLimits, TheAccountLimitsCutCountsOnceWhenAnotherLineHadTheVisit) {
  struct Case {
    const char* what;
    const char* config;
    int balance;  // before either line's visit
  };
  const Case cases[] = {
      {"60 minutes at the limit of 60 with 10 % interest", "NORMAL 0 60\r\nINTEREST 10\r\n", 60},
      {"100 minutes over a limit lowered to 60", "NORMAL 0 60\r\n", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBank(c.config, c.balance, "19 Dec 26 10:00:00");
    CallWhileChanged("W", {"10\r"}, [this] {
      ChangeRecord(1, [](BankRecord& r) {
        r.SetBalance(55);
        r.SetTodayNet(-5);
        r.SetLastVisit("20 Dec 26 14:03:10");
      });
    });
    EXPECT_EQ(Record(1).Balance(), 45);
    EXPECT_EQ(Record(1).TodayNet(), -15);
    EXPECT_EQ(I16At(LastUser(), 110), 55);
    EXPECT_NE(Log().find("BNK  Withdrew 10 min. Time Remaining = 55, Balance = 45."), std::string::npos) << Log();
  }
}

// Balance 50 under a limit of 60: both lines deposit 10. What no longer fits
// goes back to this caller's time, and the log and the screen say so.
TEST_F(SharedLimits, ADepositThatNoLongerFitsUnderTheLimitGoesBackToTheCallersTime) {
  struct Case {
    const char* what;
    int other_balance;  // after the other line's deposit
    int booked;
  };
  const Case cases[] = {
      {"the other line filled the account", 60, 0},
      {"the other line left room for 4", 56, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBank("NORMAL 0 60\r\n", 50, "20 Dec 26 10:00:00");
    const int other = c.other_balance;
    CallWhileChanged("D", {"10\r"}, [this, other] {
      ChangeRecord(1, [other](BankRecord& r) {
        r.SetBalance(static_cast<std::int16_t>(other));
        r.SetTodayNet(static_cast<std::int16_t>(other - 50));
        r.SetLastVisit("20 Dec 26 14:03:10");
      });
    });
    EXPECT_EQ(Record(1).Balance(), 60);
    EXPECT_EQ(Record(1).TodayNet(), 10);
    EXPECT_EQ(I16At(LastUser(), 110), 45 - c.booked);
    const std::string booked = std::to_string(c.booked);
    EXPECT_NE(Log().find("BNK  Deposits " + booked + " min. Time Remaining = " + std::to_string(45 - c.booked) +
                         ", Balance = 60."),
              std::string::npos)
        << Log();
    EXPECT_NE(console.screen.find(" Maximum deposit is " + booked + " minutes. Pay attention !"), std::string::npos)
        << console.screen;
  }
}

TEST_F(SharedLimits, APurgeRunWithNothingOldWritesAwayTheMarksOfYoungAccounts) {
  Config("");
  BankRecord young = AccountOf("John Smith", 30);
  young.SetLastVisit("19 Dec 26 10:00:00");
  young.SetMarked(1);
  dir.Write("Horasafe.Dat", BankFileOf({young, AccountOf("Mary Jones", 40)}));
  EXPECT_EQ(Run({"/D30"}), 0);
  EXPECT_EQ(Record(1).Marked(), 0);
  EXPECT_EQ(Record(1).Balance(), 30);
  EXPECT_EQ(Record(2).Name(), "Mary Jones");
}

}  // namespace
}  // namespace horasafe
