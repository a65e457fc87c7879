// Calls of the door while other programs change the bank data file under
// it: a door on another line, the sysop's manager, a sort or purge, VEDIRA.
// The file is changed while the caller types; the pass must book its
// minutes onto the account as it is by then.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"
#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::AccountOf;
using testing::BankFileOf;
using testing::I16At;
using testing::OtherProcess;
using testing::SessionRun;

class SharedBank : public SessionRun {
 public:
  using SessionRun::ChangeRecord;  // for the cases' changes
  // John Smith (50 minutes, 20 booked today) and Mary Jones (40 minutes).
  void MakeBank() {
    std::filesystem::remove("BANK.LOG");
    Config("TRANSFER-OK\r\n");
    WriteCaller(Caller());
    dir.Write("Horasafe.Dat", BankFileOf({AccountOf("John Smith", 50, 20), AccountOf("Mary Jones", 40)}));
  }
  // Puts a new file with these accounts in the bank file's place, as a sort
  // or the deletion pass does.
  void Replace(const std::vector<BankRecord>& accounts) {
    dir.Write("Horasafe.New", BankFileOf(accounts));
    ASSERT_EQ(std::rename("Horasafe.New", "Horasafe.Dat"), 0);
  }
  // The account of that name in the file now; every name just once.
  BankRecord Account(const std::string& name) {
    BankRecord found;
    int times = 0;
    for (std::size_t n = 1; n * 64 < Bank().size(); ++n) {
      if (Record(n).Name() != name) continue;
      found = Record(n);
      ++times;
    }
    EXPECT_EQ(times, 1) << name;
    return found;
  }
};

TEST_F(SharedBank, ADepositGoesOntoTheAccountAsItIsWhenItIsWrittenBack) {
  struct Case {
    const char* what;
    std::function<void(SharedBank&)> meddle;
    int balance;
    int today_net;
  };
  const BankRecord john = AccountOf("John Smith", 50, 20);
  const BankRecord mary = AccountOf("Mary Jones", 40);
  const std::vector<Case> cases = {
      {"a transfer from another line arrives",
       [](SharedBank& t) { t.ChangeRecord(1, [](BankRecord& r) { r.SetBalance(55); }); }, 65, 30},
      {"VEDIRA books the day's minutes",
       [](SharedBank& t) { t.ChangeRecord(1, [](BankRecord& r) { r.SetTodayNet(0); }); }, 60, 10},
      {"the same caller deposits on a second line",
       [](SharedBank& t) {
         t.ChangeRecord(1, [](BankRecord& r) {
           r.SetBalance(57);
           r.SetTodayNet(27);
           r.SetLastVisit("20 Dec 26 14:03:10");
         });
       },
       67, 37},
      {"a sort elsewhere moves the account",
       [&](SharedBank& t) {
         t.Replace({mary, john});
       },
       60, 30},
      {"the sysop deletes the account", [&](SharedBank& t) { t.Replace({mary}); }, 60, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBank();
    CallWhileChanged("D", {"10\r"}, [&] { c.meddle(*this); });
    const BankRecord now = Account("John Smith");
    EXPECT_EQ(now.Balance(), c.balance);
    EXPECT_EQ(now.TodayNet(), c.today_net);
    EXPECT_EQ(now.LastKind(), LastKindValue::KindDeposit);
    EXPECT_EQ(Account("Mary Jones").Balance(), 40);
    EXPECT_EQ(I16At(LastUser(), 110), 35);
    EXPECT_NE(Log().find("BNK  Deposits 10 min. Time Remaining = 35, Balance = " + std::to_string(c.balance) + "."),
              std::string::npos);
  }
}

// A marked account the sysop deletes while its holder deposits comes back
// with the pass's minutes, and unmarked: its holder is back.
TEST_F(SharedBank, AnAccountDeletedWhileItsHolderDepositsComesBackUnmarked) {
  MakeBank();
  ChangeRecord(1, [](BankRecord& r) { r.SetMarked(1); });
  const BankRecord mary = AccountOf("Mary Jones", 40);
  CallWhileChanged("D", {"10\r"}, [&] { Replace({mary}); });
  const BankRecord john = Account("John Smith");
  EXPECT_EQ(john.Balance(), 60);
  EXPECT_EQ(john.Marked(), 0);
}

TEST_F(SharedBank, TwoLinesOpeningTheSameNewAccountMakeOneAccount) {
  Config("NEWACCOUNT 5\r\n");
  WriteCaller(Caller());
  dir.Write("Horasafe.Dat", BankFileOf({AccountOf("Mary Jones", 40)}));
  // The other line opened John's account with its 5 free minutes and put 7 more in.
  CallWhileChanged("D", {"10\r"}, [this] {
    std::string bytes = Bank();
    const BankRecord other = AccountOf("John Smith", 12, 7);
    bytes.append(reinterpret_cast<const char*>(other.data()), 64);
    dir.Write("Horasafe.Dat", bytes);
  });
  EXPECT_EQ(Bank().size(), 3u * 64);
  const BankRecord john = Account("John Smith");
  EXPECT_EQ(john.Balance(), 22);  // the free minutes once
  EXPECT_EQ(john.TodayNet(), 17);
}

TEST_F(SharedBank, AWithdrawalTheAccountNoLongerCoversIsCut) {
  MakeBank();
  // Another line took 30 of the 50 minutes while the caller typed 40.
  CallWhileChanged("W", {"40\r"}, [this] {
    ChangeRecord(1, [](BankRecord& r) {
      r.SetBalance(20);
      r.SetTodayNet(-10);
    });
  });
  const BankRecord john = Account("John Smith");
  EXPECT_EQ(john.Balance(), 0);
  EXPECT_EQ(john.TodayNet(), -30);
  EXPECT_EQ(I16At(LastUser(), 110), 65);
  EXPECT_NE(Log().find("BNK  Withdrew 20 min. Time Remaining = 65, Balance = 0."), std::string::npos) << Log();
}

TEST_F(SharedBank, AByteBankTheAccountNoLongerCoversSpendsOnlyWhatIsThere) {
  MakeBank();
  WriteCaller(Caller().DownloadsToday(1000));
  // 13 minutes erase the 1000 Kbytes; another line left 5 on the account.
  CallWhileChanged("B", {"13\r"}, [this] { ChangeRecord(1, [](BankRecord& r) { r.SetBalance(5); }); });
  EXPECT_EQ(Account("John Smith").Balance(), 0);
  EXPECT_EQ(I16At(LastUser(), 170), 608) << "5 minutes erase 392 Kbytes";
  EXPECT_NE(Log().find("BNK  User had a Daily Download amount of 1000 Kbytes.\r\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("BNK  Withdrew 5 min. Downloads = 608 Kb. Balance = 0."), std::string::npos) << Log();
}

TEST_F(SharedBank, ATransferIsBookedOnBothAccountsAsTheyAreNow) {
  const BankRecord john = AccountOf("John Smith", 50, 20);
  const BankRecord mary = AccountOf("Mary Jones", 40);
  struct Case {
    const char* what;
    std::function<void(SharedBank&)> meddle;
    int john_balance;
    int mary_balance;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a sort elsewhere moves both accounts",
       [&](SharedBank& t) {
         t.Replace({mary, john});
       },
       30, 60, false},
      {"a transfer to Mary arrives from another line",
       [](SharedBank& t) { t.ChangeRecord(2, [](BankRecord& r) { r.SetBalance(45); }); }, 30, 65, false},
      {"the caller spent the minutes on another line",
       [](SharedBank& t) { t.ChangeRecord(1, [](BankRecord& r) { r.SetBalance(5); }); }, 5, 40, true},
      {"the sysop deleted Mary's account", [&](SharedBank& t) { t.Replace({john}); }, 50, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBank();
    console.screen.clear();
    CallWhileChanged("T", {"mary\r", "y\r", "20\r"}, [&] { c.meddle(*this); });
    EXPECT_EQ(Account("John Smith").Balance(), c.john_balance);
    if (c.mary_balance != 0) {
      EXPECT_EQ(Account("Mary Jones").Balance(), c.mary_balance);
    }
    EXPECT_EQ(Log().find("transfered") == std::string::npos, c.refused) << Log();
    if (!c.refused) {
      EXPECT_EQ(Account("John Smith").TransferredToday(), 20);
    }
  }
}

TEST_F(SharedBank, ADoorThatCannotGetTheLockForItsWriteBackEndsWithExitCodeOneAndChangesNothing) {
  using namespace std::chrono_literals;
  for (const bool on_line : {false, true}) {
    SCOPED_TRACE(on_line ? "a caller on the line" : "at the console");
    remote = on_line;
    line.sends.clear();
    MakeBank();
    lock_wait = 100ms;
    const std::string bank = Bank();
    const std::string caller = LastUser();
    std::optional<OtherProcess> holder;
    CallWhileChanged(
        "D", {"10\r"}, [&] { holder.emplace(dir / "Horasafe.Dat", LockKind::Exclusive); }, 1);
    ASSERT_TRUE(holder->taken());
    holder.reset();
    EXPECT_EQ(Bank(), bank);
    EXPECT_EQ(LastUser(), caller);
    const std::string log = Log();
    EXPECT_EQ(log.find("Deposits"), std::string::npos) << log;
    // The log and, on the line, the caller are told why the visit ended.
    EXPECT_NE(log.find("BNK  bank data file Horasafe.Dat: still in use by another program after 100 ms"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("BNK  HoraSafe Abnormal Termination."), std::string::npos) << log;
    EXPECT_EQ(line.sent().find(" The Time Bank is busy. Please try again later.") != std::string::npos, on_line);
  }
}

}  // namespace
}  // namespace horasafe
