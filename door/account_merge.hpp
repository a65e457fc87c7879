// What a pass did to its caller's account, applied to the account as it
// stands in the bank data file when the pass writes it back. Other doors,
// the sysop's manager and VEDIRA may have changed the account while the
// caller was typing: a transfer from another line, a deposit by the same
// caller on a second line, the day's minutes booked to the user file. The
// minutes the pass moved are added to what is there now; what the pass
// decides outright (the name, the last visit, the level) is set.
#pragma once

#include "files/bank_record.hpp"

namespace horasafe {

struct PassChanges {
  BankRecord found;     // the account as the pass found it in the file
  BankRecord welcomed;  // after the welcome: the day's counters reset, the interest paid
  bool day_reset;       // the welcome began a new day for the account
  bool kind_booked;     // the pass booked minutes: its kind is the last one
};

// The account `now` with the changes of the pass that holds `pass` applied.
// The welcome's part (the reset of the day's counters and the interest)
// counts only while nobody else has booked a visit since the pass found the
// account; otherwise that visit has done it already. Minute figures stop at
// the ends of their fields.
BankRecord MergePass(const BankRecord& now, const PassChanges& changes, const BankRecord& pass);

}  // namespace horasafe
