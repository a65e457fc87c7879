// Sorting the bank data file: the accounts in order of name, of last visit
// or of balance, in the normal order or reversed, rewritten through the
// temporary file "HoraSafe.Tmp.XXXXXX" (a new file under a name nobody can
// guess) so that the file is at every moment the old
// one or the new one, whole. The header record stays record 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/bank_file.hpp"

namespace horasafe {

enum class SortKey { Name, Date, Amount };

// The sorts hold an index of at most this many records, header included;
// their callers refuse larger files.
inline constexpr std::int32_t kMaxAccounts = 2500;

// What a sort shows while it works: its progress texts go to `show`, with
// the colour of the progress texts (Colour6) and the beep at the end.
struct SortScreen {
  std::function<void(std::string_view)> show;
  std::string colour;
  std::string beep;
};

// Sorts the accounts of the open bank data file (records 1 to the end) by
// the key; `normal_order` false reverses every comparison. Returns true when
// the accounts were sorted and the file rewritten (two or more accounts),
// false when the file was left as it was. The file is open afterwards,
// positioned at record 0. The callers refuse files of more than 2500
// records before they call it.
// When `new_order` is given, it receives the old record number of each
// account of the sorted file, account 1 first.
bool SortBankFile(BankFile& bank, SortKey key, bool normal_order, const SortScreen& screen,
                  std::vector<std::int32_t>* new_order = nullptr);

}  // namespace horasafe
