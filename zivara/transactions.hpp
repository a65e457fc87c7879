// The transaction pass: each account's net minutes of the day carried over
// into the holder's time online today in the host's user file.
#pragma once

#include <cstdint>
#include <optional>

#include "files/bank_file.hpp"
#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "zivara/holder_index.hpp"
#include "zivara/ignore_list.hpp"
#include "zivara/online_callers.hpp"
#include "zivara/zivara_files.hpp"

namespace horasafe::zivara {

// Sets run.UserRecordSize from the size byte of the first user record (a
// value above 9 gives that value x 20 bytes, any other 180) and shows the
// note about it. A first record that does not arrive whole ends the run
// after the " Error........" line with exit code 1, both files unchanged.
void DetermineUserRecordSize(ZivaraContext& run, int user_handle);
// The report of a user record too large for the buffer; ends the run (0).
[[noreturn]] void ReportOversizedUserRecord(ZivaraContext& run);

struct CallerSearch {
  bool Found = false;
  std::int64_t Offset = 0;  // byte offset of the holder's record
};

// Finds account holders in the user file. The accounts to look for are
// gathered first and found together by one read of the user file; a holder's
// record is then read from the file afresh, so the buffer holds what is on
// disk right now and a rewrite carries no stale bytes.
class UserFileSearch {
 public:
  UserFileSearch(ZivaraContext& run, int user_handle) : run_(run), handle_(user_handle) {}

  // An account whose holder may be searched for later.
  void Expect(const BankRecord& account) { index_.Add(account); }
  // The first user record, from the start of the file, whose name or alias
  // belongs to the account; on success it is in the buffer.
  CallerSearch FindCaller(const BankRecord& account, UserRecord& buffer);

 private:
  enum class Lookup { NotFound, Found, Stale };
  Lookup Locate(const BankRecord& account, UserRecord& buffer, std::int64_t& offset);

  ZivaraContext& run_;
  int handle_;
  HolderIndex index_;
};

// One pass over the bank data file; true when any account had a transaction.
// The accounts of callers on line are reported and left as they are, their
// minutes of the day kept for the next run.
bool ApplyBankTransactions(ZivaraContext& run, BankFile& bank, int user_handle,
                           const OnlineCallers& online = OnlineCallers());

}  // namespace horasafe::zivara
