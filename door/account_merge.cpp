#include "door/account_merge.hpp"

#include <algorithm>

#include "door/minute_rules.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr std::int32_t kMostTransferred = 0x3F;  // the six bits of TransferredToday

}  // namespace

BankRecord MergeVisit(const BankRecord& now, const PassChanges& changes, const BankRecord& pass) {
  const BankRecord& found = changes.found;
  std::int32_t balance = now.Balance();
  std::int32_t net = now.TodayNet();
  std::int32_t sent = now.TransferredToday();
  if (now.LastVisitView() == found.LastVisitView()) {
    if (changes.day_reset) {
      net = 0;
      sent = 0;
    }
    balance += changes.welcomed.Balance() - found.Balance();
  }
  if (changes.account_limit != 0) balance = std::min<std::int32_t>(balance, changes.account_limit);

  BankRecord merged = now;
  merged.SetBalance(Clamp16(balance));
  merged.SetTodayNet(Clamp16(net));
  merged.SetTransferredToday(static_cast<std::uint8_t>(std::clamp(sent, 0, kMostTransferred)));
  merged.CopyIntoName(pass.data() + BankRecord::kNameOffset, kNameWidth);
  merged.CopyLastVisitFrom(pass);
  merged.SetPrivLevel(pass.PrivLevel());
  if (changes.kind_booked) merged.SetLastKind(pass.LastKind());
  // The pass's hidden mark counts only where the pass changed it (the door
  // clears it on a write-back); the sysop may have hidden the account since.
  if (pass.Hidden() != found.Hidden()) merged.SetHidden(pass.Hidden());
  // The holder is back: a mark for deletion, whenever it was made, goes. A
  // mark in the file is therefore always one nobody has visited since.
  merged.SetMarked(0);
  return merged;
}

PassMoves BookMoves(BankRecord& account, const PassMoves& wanted, AccountLimit account_limit,
                    std::int16_t time_remaining) {
  PassMoves booked;
  booked.deposited = static_cast<std::int16_t>(
      std::min<std::int32_t>(wanted.deposited, DepositCeiling(account_limit, account.Balance(), account.TodayNet())));
  booked.withdrawn = static_cast<std::int16_t>(std::min<std::int32_t>(
      wanted.withdrawn, WithdrawalCeiling(account.Balance(), account.TodayNet(), time_remaining, std::nullopt)));
  const std::int32_t net = account.TodayNet() + booked.deposited - booked.withdrawn;
  const std::int32_t left = account.Balance() + booked.deposited - booked.withdrawn;
  booked.spent = static_cast<std::int16_t>(ByteBankCeiling(static_cast<std::int16_t>(left), wanted.spent));
  account.SetBalance(static_cast<std::int16_t>(left - booked.spent));
  account.SetTodayNet(static_cast<std::int16_t>(net));
  return booked;
}

}  // namespace horasafe
