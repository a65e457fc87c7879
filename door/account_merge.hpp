// What a pass did to its caller's account, applied to the account as it
// stands in the bank data file when the pass writes it back. Other doors,
// the sysop's manager and VEDIRA may have changed the account while the
// caller was typing: a transfer from another line, a deposit by the same
// caller on a second line, the day's minutes booked to the user file. What
// the pass decides outright (the name, the last visit, the level) is set;
// the minutes it moved are booked again onto the account as it is now,
// under the same rules that bounded them at the prompt.
#pragma once

#include <cstdint>

#include "door/minute_rules.hpp"
#include "files/bank_record.hpp"

namespace horasafe {

struct PassChanges {
  BankRecord found;            // the account as the pass found it in the file
  BankRecord welcomed;         // after the welcome: the day's counters reset, the interest paid
  bool day_reset;              // the welcome began a new day for the account
  bool kind_booked;            // the pass booked minutes: its kind is the last one
  std::int16_t account_limit;  // the caller's account limit; 0: none
};

// The account `now` with the visit of the pass that holds `pass`, before
// the minutes the pass moved. The welcome's part (the reset of the day's
// counters and the interest) counts only while nobody else has booked a
// visit since the pass found the account; otherwise that visit has done it
// already. Then, as at every pass, minutes above the account limit are
// lost; the rule is applied to the balance as it is, never carried as a
// difference, so it counts once whoever had the visit. The visit takes the
// account's mark for deletion off, however the sysop marked it meanwhile.
BankRecord MergeVisit(const BankRecord& now, const PassChanges& changes, const BankRecord& pass);

// The minutes a pass moves: into the account by a deposit, out of it by a
// withdrawal or a ByteBank.
struct PassMoves {
  std::int16_t deposited = 0;
  std::int16_t withdrawn = 0;
  std::int16_t spent = 0;  // by the ByteBank
};

// Books `wanted` onto `account` as far as it still takes them: a deposit
// up to the room under `account_limit` (0: none), a withdrawal or ByteBank
// up to what the account holds; `time_remaining` is the caller's time
// before the pass's withdrawal. Returns what was booked.
PassMoves BookMoves(BankRecord& account, const PassMoves& wanted, AccountLimit account_limit,
                    std::int16_t time_remaining);

}  // namespace horasafe
