// The caller's record in the host's last-user file.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/handle_access.hpp"
#include "files/user_record.hpp"

namespace horasafe {

struct CallerRecord {
  UserRecord record;
  std::size_t size = kUserRecordBaseSize;  // bytes of the record in the file
};

// Reads the first 180 bytes and decides the record size; true when the file
// could be opened, false when not (the open has already reported it).
[[nodiscard]] bool ReadCallerRecord(HandleAccess& access, std::string_view file_name, CallerRecord& caller);
// Reads the whole record of the decided size at offset 0.
[[nodiscard]] ReadResult ReadWholeCallerRecord(HandleAccess& access, int handle, CallerRecord& caller);
// Writes the whole record at offset 0 of the open last-user file.
void WriteCallerRecord(HandleAccess& access, int handle, const CallerRecord& caller);
// The write-back at the end of a pass: open, write, close. With the host's
// version 2.01 time fields the host gets back the TimeOnToday it wrote.
void WriteBackCallerRecord(HandleAccess& access, std::string_view file_name, CallerRecord& caller, bool version201,
                           std::int16_t host_time_on_today);

}  // namespace horasafe
