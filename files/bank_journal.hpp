// The bank data file's journal: what a program that writes more than one
// record in one step (a transfer's two accounts, VEDIRA's account and the
// holder's user record) puts on disk before the first of those writes, so
// that a program killed half-way leaves nothing in doubt. The journal stands
// beside the bank data file (in the folder of the file itself when the bank
// file is a link) under the bank file's name with the extension ".Jnl"; it
// is on disk before any of the writes it covers and is removed only after
// they are all on disk. A journal that is still there when a program next
// takes the exclusive lock belongs to one that died on the way, and that
// program settles it before it does anything else: each account is put back
// as it was before the step, or, where the step's other file shows the step
// was done there, as it is after it.
//
// The file (little-endian):
//   0   8  "HSJRNL01"
//   8   8  the bank data file's device number
//  16   8  its inode number
//  24   4  the number of accounts covered
//  28      the accounts, each:
//            0   4  the record number
//            4  64  the record as it was
//           68  64  the record as the step writes it
//          132   1  1 when a check follows, 0 when not
//          133      the check: 2 bytes length and the file's path; 8 the
//                   offset of the record in it, 2 bytes length and the bytes
//                   the record begins with; 8 the offset of a 16-bit value
//                   and 2 the value the step writes there
//  end     8  FNV-1a (64 bits) of every byte before it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/bank_record.hpp"

namespace horasafe {

// Whether the step's write to another file was done: the record at
// `record_at` of the file at `path` still begins with `record_key` (it is
// still the holder's), and the 16-bit value at `value_at` is `written`.
struct JournalCheck {
  std::string path;  // an absolute path
  std::int64_t record_at = 0;
  std::string record_key;
  std::int64_t value_at = 0;
  std::uint16_t written = 0;
};

// One account a step writes: before and after. Without a check the step is
// undone when it was broken off; with one, it is completed when the check
// holds and undone when not.
struct JournalEntry {
  std::int32_t record = 0;
  BankRecord before;
  BankRecord after;
  std::optional<JournalCheck> check;
};

struct Journal {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::vector<JournalEntry> entries;
};

// The journal's bytes.
std::string EncodeJournal(const Journal& journal);
// The journal in the bytes, or nothing when they are not a whole journal (a
// program killed while it wrote one, before any of the writes it covers).
// An entry for a record that is no account (the header record 0) is kept as
// it stands: no program writes one, but a damaged journal may hold one, and
// the journal's other accounts are still to be settled.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// What the check finds in the other file.
enum class CheckResult {
  Done,        // the step's value stands in the holder's record
  NotDone,     // it does not (another value, another record, or no such file)
  Unreadable,  // the file is there but cannot be read: nothing can be told
};
CheckResult RunCheck(const JournalCheck& check, int& error);

// The name of the journal of a bank data file at that path (the file
// itself, not a link to it): the same name with the extension ".Jnl".
std::string JournalPathFor(const std::string& bank_path);

}  // namespace horasafe
