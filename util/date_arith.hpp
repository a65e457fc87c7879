// Day numbers from the date texts of the records, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace horasafe {

// Julian day number of positions 1 to 9 ("05 Mar 93"); -1 for no valid date.
std::int64_t DateTextToDay(std::string_view text);
// "5 Mar 1993".
std::string DayToDateText(std::int64_t day);
// Seconds since midnight of positions 11 to 18; parts that are no number add nothing.
std::int32_t TimeTextToSeconds(std::string_view text);

}  // namespace horasafe
