#include "door/account_merge.hpp"

#include <string>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

BankRecord Account(int balance, int net, const std::string& visit, int sent = 0) {
  BankRecord r;
  r.SetName("John Smith");
  r.SetLastVisit(visit);
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetTodayNet(static_cast<std::int16_t>(net));
  r.SetTransferredToday(static_cast<std::uint8_t>(sent));
  r.SetPrivLevel(2);
  return r;
}

constexpr const char* kYesterday = "19 Dec 26 18:00:00";
constexpr const char* kNow = "20 Dec 26 14:03:20";

TEST(MergePass, TheMinutesOfThePassGoOntoTheAccountAsItIsNow) {
  // Found yesterday's account with 30 minutes booked for the user file and 6
  // transferred; the welcome reset the day and paid 10 minutes of interest;
  // the caller then deposited 10.
  const BankRecord found = Account(100, 30, kYesterday, 6);
  const BankRecord welcomed = Account(110, 0, kNow);
  BankRecord pass = Account(120, 10, kNow);
  pass.SetLastKind(LastKindValue::KindDeposit);
  const PassChanges changes{found, welcomed, true, true};
  struct Case {
    const char* what;
    BankRecord now;
    int balance;
    int net;
    int sent;
  };
  const Case cases[] = {
      {"nobody else touched it", found, 120, 10, 0},
      {"VEDIRA booked yesterday's minutes", Account(100, 0, kYesterday, 6), 120, 10, 0},
      {"a transfer arrived", Account(105, 30, kYesterday, 6), 125, 10, 0},
      // That visit reset the day and paid the interest already, then put 5 in.
      {"the caller visited on another line", Account(115, 5, "20 Dec 26 14:03:15", 2), 125, 15, 2},
      {"the balance stops at 32767", Account(32760, 30, kYesterday, 6), 32767, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BankRecord merged = MergePass(c.now, changes, pass);
    EXPECT_EQ(merged.Balance(), c.balance);
    EXPECT_EQ(merged.TodayNet(), c.net);
    EXPECT_EQ(merged.TransferredToday(), c.sent);
    EXPECT_EQ(merged.LastVisit(), kNow);
    EXPECT_EQ(merged.LastKind(), LastKindValue::KindDeposit);
  }
  EXPECT_EQ(MergePass(found, changes, pass), pass);
}

TEST(MergePass, WhatThePassDidNotChangeStaysAsOthersLeftIt) {
  const BankRecord found = Account(50, 0, kNow);
  BankRecord now = found;
  now.SetHidden(1);                                // the sysop hid it
  now.SetMarked(1);                                // and marked it
  now.SetLastKind(LastKindValue::KindWithdrawal);  // another line withdrew
  BankRecord pass = found;
  pass.SetPrivLevel(4);
  const BankRecord merged = MergePass(now, PassChanges{found, found, false, false}, pass);
  EXPECT_EQ(merged.Hidden(), 1);
  EXPECT_EQ(merged.Marked(), 1);
  EXPECT_EQ(merged.LastKind(), LastKindValue::KindWithdrawal);
  EXPECT_EQ(merged.PrivLevel(), 4);
  // A hidden mark the pass cleared is cleared.
  BankRecord cleared = pass;
  BankRecord hidden = found;
  hidden.SetHidden(1);
  EXPECT_EQ(MergePass(hidden, PassChanges{hidden, hidden, false, false}, cleared).Hidden(), 0);
}

}  // namespace
}  // namespace horasafe
