// The host's new day. At a caller's first login of a new day the host starts
// the day's time online afresh and writes that day into the caller's record
// as the date of the last call. An account's net minutes belong to the day
// of its last visit; once the host has begun a later day for the holder, the
// day they belong to is closed, and booking them would charge (or credit)
// the new day instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/bank_record.hpp"
#include "files/user_record.hpp"

namespace horasafe::zivara {

// The shortest user record that holds the date of the last call.
inline constexpr std::size_t kLastCallDateRecordSize = UserRecord::kLastCallDateOffset + 2;

// The day the account's minutes were made in and the later day the host has
// begun for the holder, as day numbers.
struct ClosedDay {
  std::int64_t made = 0;
  std::int64_t begun = 0;
};

// The closed day of the account's minutes: when records of `record_size`
// bytes hold the date of the last call, that date is a valid date, the
// account's last visit is a valid date too, and the last call is on a later
// day. Nothing otherwise: the minutes are booked as ever.
std::optional<ClosedDay> ClosedDayOf(const BankRecord& account, const UserRecord& holder, std::size_t record_size);

}  // namespace horasafe::zivara
