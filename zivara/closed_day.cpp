/*
 * Compares two dates kept in different forms, one packed and one text, by turning both into day
 * numbers first.
 */
#include "zivara/closed_day.hpp"

#include "util/date_arith.hpp"

namespace horasafe::zivara {

std::optional<ClosedDay> ClosedDayOf(const BankRecord& account, const UserRecord& holder, std::size_t record_size) {
  if (record_size < kLastCallDateRecordSize) return std::nullopt;
  const std::int64_t begun = PackedDateToDay(holder.LastCallDate());
  const std::int64_t made = DateTextToDay(account.LastVisitView());
  // Equal days give nothing, as does either date being invalid.
  if (begun < 0 || made < 0 || begun <= made) return std::nullopt;
  return ClosedDay{made, begun};
}

}  // namespace horasafe::zivara
