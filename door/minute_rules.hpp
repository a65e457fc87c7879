// The rules that decide how many minutes may move: written once, and used
// both where the caller types an amount and where the pass books it under
// the bank data file's lock, so that the two never disagree. Every figure is
// a 16-bit count of minutes; a limit of 0 is no limit.
#pragma once

#include <cstdint>
#include <optional>

namespace horasafe {

// The most minutes a 16-bit figure holds.
inline constexpr std::int32_t kMostMinutes = INT16_MAX;

// An account limit of the caller's or a recipient's privilege level, in
// minutes; 0 is no limit. A limit and a balance are both 16-bit minutes: the
// limit is a type of its own so that a call cannot take one for the other.
struct AccountLimit {
  explicit constexpr AccountLimit(std::int16_t limit_minutes) : minutes(limit_minutes) {}
  std::int16_t minutes;
};

// The minutes an account with `balance` may still take: up to the account
// limit, and without one up to what the balance holds. Never below 0.
std::int32_t RoomUnderLimit(AccountLimit limit, std::int16_t balance);

// The most a deposit may book: the room under the account limit, as far as
// the day's net minutes can still count it.
std::int32_t DepositCeiling(AccountLimit limit, std::int16_t balance, std::int16_t today_net);

// What the caller's daily limit leaves for withdrawals: the limit, raised by
// the interest of the visit, less the time used today, the time left in this
// call and the time online in this call. May be negative.
struct DailyUse {
  std::int16_t daily_limit = 0;
  std::int16_t interest_allowance = 0;
  std::int16_t time_on_today = 0;
  std::int16_t time_remaining = 0;
  std::int16_t online_minutes = 0;
};
std::int32_t DailyAllowance(const DailyUse& use);

// The withdrawal ceiling of a pass under a daily limit: the daily allowance,
// at most the account's balance, and no withdrawn minute past the start of
// the host's event, `event_minutes` away. The balance and the minutes to the
// event are named fields, as they are alike to the compiler.
struct WithdrawalBounds {
  std::int16_t balance = 0;
  std::int16_t event_minutes = 0;
};
struct MaxWithdrawalOf {
  std::int16_t minutes = 0;
  bool event_scheduled = false;  // the event cut the ceiling
};
MaxWithdrawalOf MaxWithdrawal(const DailyUse& use, const WithdrawalBounds& bounds);

// The most a withdrawal may book: what the account holds, what the call's
// time and the day's net minutes can still count, and, under a daily
// limit, the pass's withdrawal ceiling.
std::int32_t WithdrawalCeiling(std::int16_t balance, std::int16_t today_net, std::int16_t time_remaining,
                               std::optional<std::int16_t> max_withdrawal);

// The most a ByteBank may spend: what the account holds, and no more than
// the minutes that erase the whole download tally.
std::int32_t ByteBankCeiling(std::int16_t balance, std::int32_t need);

// The minutes a caller may still give away today.
std::int32_t TransferAllowance(std::int32_t max_transfer, std::int32_t transferred_today);

// The most one recipient can take from a caller with `balance`: the
// caller's balance, at most the room under the recipient's account limit.
std::int32_t TransferRoom(std::int16_t balance, AccountLimit recipient_limit, std::int16_t recipient_balance);

}  // namespace horasafe
