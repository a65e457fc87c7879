// The bank manager's S)ort command.
#include <cctype>

#include "manager/bank_manager.hpp"
#include "manager/sort.hpp"
#include "util/text.hpp"

namespace horasafe {

// The marks of this run follow their accounts to their new places.
void BankManager::RenumberMarks(const std::vector<std::int32_t>& order) {
  // Marks are indexed by record number, so slot 0 belongs to the header and stays false. With
  // order {3, 1, 2}, a mark on old account 3 is found at k = 0 and lands in slot 1.
  std::vector<bool> renumbered(order.size() + 1, false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto old = static_cast<std::size_t>(order[k]);
    // An old number past the end of the marks counts as unmarked.
    renumbered[k + 1] = old < marked_in_run_.size() && marked_in_run_[old];
  }
  marked_in_run_ = std::move(renumbered);
}

void BankManager::SortCommand() {
  const std::int32_t count = Count();
  if (count > kMaxAccounts) {
    Out("\n\n\r" + C(6) + " Too Manys Accounts (" + C(3) + Decimal(count) + C(6) + "), Maximum is " + C(5) + "2500" +
        C(6) + "." + "\n\n\r");
  } else {
    bool normal_order = true;
    Out("\n\n\r" + C(5) + " Sort Bank Accounts by  ");
    Out(C(6) + "N" + C(4) + ")ame, " + C(6) + "D" + C(4) + ")ate, " + C(6) + "A" + C(4) + ")mount " + C(2) + " ? " +
        C(1));
    char key = SingleKey();
    // A first '-' or R turns the order and is echoed as '-' either way; the next key then picks
    // the field.
    if (key == '-' || UpperChar(key) == 'R') {
      normal_order = false;
      Out("-");
      key = SingleKey();
    }
    if (key != kEnter && key != '\0') Out(std::string(1, key));
    SortKey sort_key;
    // Any other key leaves sort_key unset, so it may be read only while sorting is true.
    bool sorting = true;
    switch (UpperChar(key)) {
      case 'N': sort_key = SortKey::Name; break;
      case 'D': sort_key = SortKey::Date; break;
      case 'A': sort_key = SortKey::Amount; break;
      default: sorting = false; break;
    }
    if (sorting) {
      Out(C(7) + "  o.k.  sorting");
      std::vector<std::int32_t> order;
      // On false no account has moved, and the marks must keep their places.
      if (SortBankFile(m_.bank, sort_key, normal_order,
                       SortScreen{[this](std::string_view t) { Out(t); }, C(6), m_.screen.Beep()}, &order)) {
        RenumberMarks(order);
      }
    }
  }
  Out("\r");
  m_.bank.Seek(0);
}

}  // namespace horasafe
