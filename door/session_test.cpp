// Whole calls of the door in-process: what the caller sees, and what reaches
// the bank data file, the last-user file and the log.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::I16At;
using testing::SessionRun;
using testing::UserBytes;

std::string Title(const std::string& time) {
  return " +------. HoraSafe v2.14 .------. 20 Dec 26 " + time + " .------+\n\r";
}

// The figures of every status line on the screen, in order: "remaining/balance".
std::vector<std::string> StatusFigures(const std::string& screen) {
  static const std::regex status(R"((\d+) Min(?:utes|\.) Remain\.  (-?\d+) Min(?:utes|\.) on Account\.)");
  std::vector<std::string> figures;
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), status); it != std::sregex_iterator(); ++it) {
    figures.push_back((*it)[1].str() + "/" + (*it)[2].str());
  }
  return figures;
}

TEST_F(SessionRun, TheRoadOfOneCall) {
  // A first visit to a bank with no data file: deposit 10, then quit.
  const UserBytes caller = Caller();
  WriteCaller(caller);
  Config("");
  Keys(1, "D\r");
  Keys(2, "10\r");
  Keys(3, "Q\r");
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(console.screen,
            Title("14:03:09") + "\n\r" + " Creating Horasafe.Dat\n\r" + " Opening a new account.\n\n\r" +
                " 45 Minutes Remain.  0 Minutes on Account.\n\n\r" + " D)eposit, Q)uit ? " + "D" + "\n\r\n\r" +
                " You have 45 minutes. Deposit how many ? " + "10" + "\n\r" + "\n\r" + Title("14:03:11") + "\n\r" +
                " 35 Minutes Remain.  10 Minutes on Account.\n\n\r" + " D)eposit, W)ithdraw, Q)uit ? " + "Q" +
                "\n\r\n\r" + " 35 Minutes Remain.  10 Minutes on Account.\n\n\r" + Title("14:03:12"));

  // Two records: the header with one write-back, and the account.
  ASSERT_EQ(Bank().size(), 128u);
  const BankRecord header = Record(0);
  EXPECT_EQ(header.Name(), "HoraSafe v2.14");
  EXPECT_EQ(header.Balance(), 1);
  EXPECT_EQ(header.LastVisit(), "20 Dec 26 14:03:11");
  const BankRecord account = Record(1);
  EXPECT_EQ(Bank().substr(64, 36), caller.str().substr(0, 36));  // a byte copy of the user name field
  EXPECT_EQ(account.Balance(), 10);
  EXPECT_EQ(account.TodayNet(), 10);
  EXPECT_EQ(account.LastKind(), LastKindValue::KindDeposit);
  EXPECT_EQ(account.PrivLevel(), 2);
  EXPECT_EQ(account.LastVisit(), "20 Dec 26 14:03:11");

  // The caller has 10 minutes less; every other byte is as the host wrote it.
  const std::string last_user = LastUser();
  EXPECT_EQ(I16At(last_user, 110), 35);
  EXPECT_EQ(last_user.substr(0, 110), caller.str().substr(0, 110));
  EXPECT_EQ(last_user.substr(112), caller.str().substr(112));

  EXPECT_EQ(Log(),
            "+ 20 Dec 14:03:09 BNK  John Smith - Enters the HoraSafe v2.14.\r\n"
            "+ 20 Dec 14:03:09 BNK  OnToday = 0, Remains = 45, Online = 0.\r\n"
            "+ 20 Dec 14:03:09 BNK  Creating a New Bank Account?\r\n"
            "= 20 Dec 14:03:11 BNK  Deposits 10 min. Time Remaining = 35, Balance = 10.\r\n"
            "+ 20 Dec 14:03:12 BNK  John Smith - Leaves the HoraSafe v2.14.\r\n"
            "+ 20 Dec 14:03:12 BNK  OnToday = 0, Remains = 35, Online = 0, Balance = 10.\r\n"
            "\r\n");
}

}  // namespace
}  // namespace horasafe

namespace horasafe {
namespace {

// The bank data file with the header record and the given accounts.
std::string BankFileOf(const std::vector<BankRecord>& accounts) {
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("01 Dec 26 10:00:00");
  header.SetBalance(5);
  std::string bytes(reinterpret_cast<const char*>(header.data()), 64);
  for (const BankRecord& a : accounts) bytes.append(reinterpret_cast<const char*>(a.data()), 64);
  return bytes;
}

BankRecord AccountOf(const std::string& name, int balance, int today_net = 0) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit("20 Dec 26 10:00:00");
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetTodayNet(static_cast<std::int16_t>(today_net));
  r.SetPrivLevel(2);
  return r;
}

TEST_F(SessionRun, BillingTakesWholeMinutesAndCarriesTheSecondsOver) {
  Config("INACTIVITY 400\r\n");
  WriteCaller(Caller());
  // Passes that end with a refused amount, at 2 min 59 s and at 3 min 1 s.
  Keys(1, "D\r");
  Keys(2, "x\r");
  Keys(178, "D\r");
  Keys(179, "x\r");
  Keys(180, "D\r");
  Keys(181, "x\r");
  Keys(182, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StatusFigures(console.screen), (std::vector<std::string>{"45/0", "45/0", "43/0", "42/0", "42/0"}));
  EXPECT_NE(Log().find("OnToday = 0, Remains = 42, Online = 3.\r\n"), std::string::npos) << Log();
  EXPECT_FALSE(dir.Exists("Horasafe.Dat") && Bank().size() > 64);  // nothing was ever booked
}

TEST_F(SessionRun, BillingAcrossMidnight) {
  clock.Set(LocalTime{2026, 12, 20, 23, 59, 30});
  Config("INACTIVITY 400\r\n");
  WriteCaller(Caller());
  Keys(100, "D\r");  // 00:01:10
  Keys(101, "x\r");
  Keys(102, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StatusFigures(console.screen), (std::vector<std::string>{"45/0", "44/0", "44/0"}));
}

TEST_F(SessionRun, MinutesBeyondTheTimeRemainingComeOffTheBalanceButNotAManagers) {
  struct Case {
    const char* what;
    std::string config;
    int balance_after;
  };
  const Case cases[] = {
      {"a caller", "", 8},
      {"a manager", "MANAGER John Smith\r\n", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config("INACTIVITY 400\r\n" + c.config);
    WriteCaller(Caller().TimeRemaining(1));
    dir.Write("Horasafe.Dat", BankFileOf({AccountOf("John Smith", 10)}));
    console.screen.clear();
    waiter.idles = 0;
    // Three minutes at the menu with one minute left, then a refused amount.
    Keys(180, "D\r");
    Keys(181, "x\r");
    Keys(182, "Q\r");
    EXPECT_EQ(Run(), 0);
    // The deficit is written at once, although the pass writes nothing else.
    EXPECT_EQ(Record(1).Balance(), c.balance_after);
    EXPECT_EQ(StatusFigures(console.screen)[1], "0/" + std::to_string(c.balance_after));
    EXPECT_EQ(I16At(LastUser(), 110), 1);  // no pass wrote the caller's record
  }
}

TEST_F(SessionRun, AnIdleCallerEndsTheCallAfterTheInactivityLimit) {
  WriteCaller(Caller());
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(waiter.idles, 61);
  const std::string log = Log();
  EXPECT_NE(log.find("! 20 Dec 14:04:10 BNK  John Smith - Inactivity Time Exceeded. (60 secs).\r\n"
                     "+ 20 Dec 14:04:10 BNK  OnToday = 0, Remains = 44, Online = 1.\r\n\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace horasafe
