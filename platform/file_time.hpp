// The time stamp of a file, as DOS find-first reports it.
#pragma once

#include <cstdint>
#include <string_view>

namespace horasafe {

// Seconds since midnight of the file's last-write time (local time, to the
// two seconds of a DOS time stamp), or -1 when there is no such file.
std::int32_t FileTimeSeconds(std::string_view dos_name);

}  // namespace horasafe
