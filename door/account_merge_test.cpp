#include "door/account_merge.hpp"

#include <cstdint>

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

// The visit merged, then the pass's moves booked onto it.
BankRecord WrittenBack(const BankRecord& now, const PassChanges& changes, const BankRecord& pass,
                       const PassMoves& moves, PassMoves* booked = nullptr) {
  BankRecord merged = MergeVisit(now, changes, pass);
  const PassMoves done = BookMoves(merged, moves, AccountLimit(changes.account_limit), 45);
  if (booked != nullptr) *booked = done;
  return merged;
}

TEST(MergePass, TheMinutesOfThePassGoOntoTheAccountAsItIsNow) {
  // Found yesterday's account with 30 minutes booked for the user file and 6
  // transferred; the welcome reset the day and paid 10 minutes of interest;
  // the caller then deposited 10.
  const BankRecord found = Account(100, 30, kYesterday, 6);
  const BankRecord welcomed = Account(110, 0, kNow);
  BankRecord pass = Account(120, 10, kNow);
  pass.SetLastKind(LastKindValue::KindDeposit);
  const PassChanges changes{found, welcomed, true, true, 0};
  const PassMoves deposit{10, 0, 0};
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
      {"the balance stops at 32767: no room for the deposit", Account(32760, 30, kYesterday, 6), 32767, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BankRecord merged = WrittenBack(c.now, changes, pass, deposit);
    EXPECT_EQ(merged.Balance(), c.balance);
    EXPECT_EQ(merged.TodayNet(), c.net);
    EXPECT_EQ(merged.TransferredToday(), c.sent);
    EXPECT_EQ(merged.LastVisit(), kNow);
    EXPECT_EQ(merged.LastKind(), LastKindValue::KindDeposit);
  }
  EXPECT_EQ(WrittenBack(found, changes, pass, deposit), pass);
}

// Under an account limit of 60 the welcome's cut is a rule applied to the
// balance as it is, and a deposit books only what still fits.
TEST(MergePass, TheAccountLimitHoldsWhoeverWroteMeanwhile) {
  struct Case {
    const char* what;
    int found;     // the balance the pass found
    int interest;  // its welcome paid
    BankRecord now;
    PassMoves moves;
    int balance;
    PassMoves booked;
  };
  const Case cases[] = {
      {"nobody else wrote: 66 cut to 60, 10 withdrawn", 60, 6, Account(60, 0, kYesterday), {0, 10, 0}, 50, {0, 10, 0}},
      {"the other line had the visit and took 5",
       60,
       6,
       Account(55, -5, "20 Dec 26 14:03:15"),
       {0, 10, 0},
       45,
       {0, 10, 0}},
      {"over a lowered limit, the other line took 5",
       100,
       0,
       Account(55, -5, "20 Dec 26 14:03:15"),
       {0, 10, 0},
       45,
       {0, 10, 0}},
      {"the other line deposited 10 of the room of 10",
       50,
       0,
       Account(60, 10, "20 Dec 26 14:03:15"),
       {10, 0, 0},
       60,
       {0, 0, 0}},
      {"the other line left room for 4", 50, 0, Account(56, 6, "20 Dec 26 14:03:15"), {10, 0, 0}, 60, {4, 0, 0}},
      {"the sysop set 90 meanwhile", 50, 0, Account(90, 0, kYesterday), {10, 0, 0}, 60, {0, 0, 0}},
      {"the other line spent all but 3 on ByteBank",
       40,
       0,
       Account(3, 0, "20 Dec 26 14:03:15"),
       {0, 0, 8},
       0,
       {0, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BankRecord found = Account(c.found, 0, kYesterday);
    const BankRecord welcomed = Account(c.found + c.interest, 0, kNow);
    const BankRecord pass = Account(0, 0, kNow);  // only its visit counts here
    PassMoves booked;
    const BankRecord merged = WrittenBack(c.now, PassChanges{found, welcomed, true, true, 60}, pass, c.moves, &booked);
    EXPECT_EQ(merged.Balance(), c.balance);
    EXPECT_EQ(booked.deposited, c.booked.deposited);
    EXPECT_EQ(booked.withdrawn, c.booked.withdrawn);
    EXPECT_EQ(booked.spent, c.booked.spent);
  }
}

TEST(MergePass, WhatThePassDidNotChangeStaysAsOthersLeftIt) {
  const BankRecord found = Account(50, 0, kNow);
  BankRecord now = found;
  now.SetHidden(1);                                // the sysop hid it
  now.SetMarked(1);                                // and marked it
  now.SetLastKind(LastKindValue::KindWithdrawal);  // another line withdrew
  BankRecord pass = found;
  pass.SetPrivLevel(4);
  const BankRecord merged = MergeVisit(now, PassChanges{found, found, false, false, 0}, pass);
  EXPECT_EQ(merged.Hidden(), 1);
  // But the mark for deletion goes, also when the visit booked nothing: the
  // holder is back.
  EXPECT_EQ(merged.Marked(), 0);
  EXPECT_EQ(merged.LastKind(), LastKindValue::KindWithdrawal);
  EXPECT_EQ(merged.PrivLevel(), 4);
  // A hidden mark the pass cleared is cleared.
  BankRecord cleared = pass;
  BankRecord hidden = found;
  hidden.SetHidden(1);
  EXPECT_EQ(MergeVisit(hidden, PassChanges{hidden, hidden, false, false, 0}, cleared).Hidden(), 0);
}

}  // namespace
}  // namespace horasafe
