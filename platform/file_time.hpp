// The time stamp of a file, as DOS find-first reports it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sys_result.hpp"

namespace horasafe {

// Seconds since midnight of the file's last-write time (local time, to the
// two seconds of a DOS time stamp); a "stat" error when there is no such
// file, a "localtime" one when its time has no local time.
SysResult<std::int32_t> FileTimeSeconds(std::string_view dos_name);

}  // namespace horasafe
