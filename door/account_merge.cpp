#include "door/account_merge.hpp"

#include <algorithm>
#include <cstdint>

#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr std::int32_t kMostTransferred = 0x3F;  // the six bits of TransferredToday

}  // namespace

BankRecord MergePass(const BankRecord& now, const PassChanges& changes, const BankRecord& pass) {
  const BankRecord& found = changes.found;
  const BankRecord& welcomed = changes.welcomed;
  std::int32_t balance = now.Balance();
  std::int32_t net = now.TodayNet();
  std::int32_t sent = now.TransferredToday();
  if (now.LastVisitView() == found.LastVisitView()) {
    if (changes.day_reset) {
      net = 0;
      sent = 0;
    }
    balance += welcomed.Balance() - found.Balance();
  }
  balance += pass.Balance() - welcomed.Balance();
  net += pass.TodayNet() - welcomed.TodayNet();
  sent += pass.TransferredToday() - welcomed.TransferredToday();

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
  return merged;
}

}  // namespace horasafe
