#include "door/minute_rules.hpp"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

constexpr std::int16_t kTop = INT16_MAX;
constexpr std::int16_t kBottom = INT16_MIN;

TEST(MinuteRules, TheRoomUnderAnAccountLimitAndTheDepositCeiling) {
  struct Case {
    std::int16_t limit, balance, net;
    std::int32_t room, deposit;
  };
  const Case cases[] = {
      {0, 0, 0, kTop, kTop},        // no limit: what the balance holds
      {0, 32700, 0, 67, 67},        //
      {0, kTop, 0, 0, 0},           //
      {100, 95, 0, 5, 5},           // the room below the limit
      {100, 100, 0, 0, 0},          // full
      {60, 70, 0, 0, 0},            // over a lowered limit: no room, never less
      {100, 0, 32760, 100, 7},      // the day's net must count the deposit
      {100, 0, kTop, 100, 0},       //
      {100, 0, kBottom, 100, 100},  //
      {kTop, 0, 0, kTop, kTop},     //
      {kTop, kTop, 0, 0, 0},        //
      {1, 0, 0, 1, 1},              //
      {0, -5, 0, kTop + 5, kTop},   // a balance below 0 (never written) still stops at the 16 bits of the day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " balance " << c.balance << " net " << c.net);
    EXPECT_EQ(RoomUnderLimit(AccountLimit(c.limit), c.balance), c.room);
    EXPECT_EQ(DepositCeiling(AccountLimit(c.limit), c.balance, c.net), c.deposit);
  }
}

TEST(MinuteRules, TheDailyAllowanceAndTheWithdrawalCeilingOfAPass) {
  struct Case {
    const char* what;
    DailyUse use;
    std::int16_t balance, event_minutes;
    std::int32_t allowance;
    std::int16_t max;
    bool event;
  };
  const Case cases[] = {
      {"limit 60, 20 used, 25 left, 10 online", {60, 0, 20, 25, 10}, 200, 1440, 5, 5, false},
      {"the interest of the visit raises it", {60, 15, 20, 25, 10}, 200, 1440, 20, 20, false},
      {"at most the balance", {600, 0, 0, 25, 0}, 40, 1440, 575, 40, false},
      {"used up: below 0", {60, 0, 50, 25, 0}, 200, 1440, -15, -15, false},
      {"an event 30 minutes away, 25 left", {600, 0, 0, 25, 0}, 200, 30, 575, 5, true},
      {"an event 30 minutes away, 35 left", {600, 0, 0, 35, 0}, 200, 30, 565, 0, true},
      {"an event past", {600, 0, 0, 35, 0}, 200, -10, 565, 0, true},
      {"16-bit figures", {kTop, kTop, kBottom, kBottom, kBottom}, kTop, kTop, 2 * 32767 + 3 * 32768, kTop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DailyAllowance(c.use), c.allowance);
    const MaxWithdrawalOf max = MaxWithdrawal(c.use, {.balance = c.balance, .event_minutes = c.event_minutes});
    EXPECT_EQ(max.minutes, c.max);
    EXPECT_EQ(max.event_scheduled, c.event);
  }
}

TEST(MinuteRules, TheMostAWithdrawalOrAByteBankMayBook) {
  struct Case {
    std::int16_t balance, net, time_remaining;
    std::optional<std::int16_t> max_withdrawal;
    std::int32_t most;
  };
  const Case cases[] = {
      {50, 0, 45, std::nullopt, 50},    // what the account holds
      {50, 0, 45, 20, 20},              // the ceiling under a daily limit
      {50, 0, 45, 0, 0},                //
      {50, 0, 32760, std::nullopt, 7},  // the call's time must hold it
      {50, kBottom, 45, std::nullopt, 0},
      {50, kBottom + 3, 45, std::nullopt, 3},  // and the day's net
      {0, 0, 45, std::nullopt, 0},
      {-4, 0, 45, std::nullopt, 0},  // never below 0
      {kTop, kTop, 0, std::nullopt, kTop},
      {kTop, 0, kTop, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "balance " << c.balance << " net " << c.net << " left " << c.time_remaining);
    EXPECT_EQ(WithdrawalCeiling(c.balance, c.net, c.time_remaining, c.max_withdrawal), c.most);
  }
  EXPECT_EQ(ByteBankCeiling(50, 39), 39);
  EXPECT_EQ(ByteBankCeiling(20, 39), 20);
  EXPECT_EQ(ByteBankCeiling(0, 39), 0);
  EXPECT_EQ(ByteBankCeiling(-3, 39), 0);
  EXPECT_EQ(ByteBankCeiling(kTop, 2508), 2508);
}

TEST(MinuteRules, TheTransfersRoomAndAllowance) {
  struct Case {
    std::int16_t balance, recipient_limit, recipient_balance;
    std::int32_t room;
  };
  const Case cases[] = {
      {200, 0, 40, 200},      // no recipient limit: the caller's balance
      {200, 100, 90, 10},     // the recipient's room
      {5, 100, 90, 5},        //
      {200, 100, 100, 0},     // full
      {200, 100, 150, 0},     // over its limit
      {kTop, 0, 32760, 7},    // what the recipient's balance holds
      {kTop, 0, 0, kTop},     //
      {0, 0, 0, 0},           //
      {kTop, kTop, kTop, 0},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "balance " << c.balance << " recipient " << c.recipient_balance << " of "
                                      << c.recipient_limit);
    EXPECT_EQ(TransferRoom(c.balance, AccountLimit(c.recipient_limit), c.recipient_balance), c.room);
  }
  EXPECT_EQ(TransferAllowance(60, 0), 60);
  EXPECT_EQ(TransferAllowance(60, 45), 15);
  EXPECT_EQ(TransferAllowance(60, 60), 0);
  EXPECT_EQ(TransferAllowance(30, 45), 0);  // the setting lowered since
  EXPECT_EQ(TransferAllowance(0, 0), 0);
}

}  // namespace
}  // namespace horasafe
