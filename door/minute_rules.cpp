#include "door/minute_rules.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace horasafe {

std::int32_t RoomUnderLimit(AccountLimit limit, std::int16_t balance) {
  const std::int32_t top = limit.minutes != 0 ? limit.minutes : kMostMinutes;
  return std::max<std::int32_t>(top - balance, 0);
}

std::int32_t DepositCeiling(AccountLimit limit, std::int16_t balance, std::int16_t today_net) {
  return std::min(RoomUnderLimit(limit, balance), std::max<std::int32_t>(kMostMinutes - today_net, 0));
}

std::int32_t DailyAllowance(const DailyUse& use) {
  return static_cast<std::int32_t>(use.daily_limit) + use.interest_allowance - use.time_on_today - use.time_remaining -
         use.online_minutes;
}

MaxWithdrawalOf MaxWithdrawal(const DailyUse& use, const WithdrawalBounds& bounds) {
  std::int32_t most = std::min<std::int32_t>(DailyAllowance(use), bounds.balance);
  MaxWithdrawalOf max;
  if (most + use.time_remaining >= bounds.event_minutes) {
    most = std::max<std::int32_t>(static_cast<std::int32_t>(bounds.event_minutes) - use.time_remaining, 0);
    max.event_scheduled = true;
  }
  max.minutes = Clamp16(most);
  return max;
}

std::int32_t WithdrawalCeiling(std::int16_t balance, std::int16_t today_net, std::int16_t time_remaining,
                               std::optional<std::int16_t> max_withdrawal) {
  std::int32_t most = std::min({std::max<std::int32_t>(balance, 0), kMostMinutes - time_remaining,
                                static_cast<std::int32_t>(today_net) - INT16_MIN});
  if (max_withdrawal) most = std::min<std::int32_t>(most, *max_withdrawal);
  return std::max<std::int32_t>(most, 0);
}

std::int32_t ByteBankCeiling(std::int16_t balance, std::int32_t need) {
  return std::max<std::int32_t>(std::min<std::int32_t>(balance, need), 0);
}

std::int32_t TransferAllowance(std::int32_t max_transfer, std::int32_t transferred_today) {
  return std::max<std::int32_t>(max_transfer - transferred_today, 0);
}

std::int32_t TransferRoom(std::int16_t balance, AccountLimit recipient_limit, std::int16_t recipient_balance) {
  return std::min<std::int32_t>(std::max<std::int32_t>(balance, 0), RoomUnderLimit(recipient_limit, recipient_balance));
}

}  // namespace horasafe
