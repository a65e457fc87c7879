// The caller's record in the host's last-user file.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "files/handle_access.hpp"
#include "files/user_record.hpp"
#include "platform/file_lock.hpp"

namespace horasafe {

// The record today's host writes: 460 bytes (size byte 23). In it the
// colour bits at 138 are never set (the video mode at 133 says it), 170
// counts messages read, and the day's downloads are the 32-bit count at 210.
inline constexpr std::size_t kLongUserRecordSize = 460;

// How the caller's terminal shows colour.
enum class CallerVideo { Plain, Ansi, Avatar };

struct CallerRecord {
  UserRecord record;
  std::size_t size = kUserRecordBaseSize;  // bytes of the record in the file

  bool IsLong() const { return size >= kLongUserRecordSize; }
  // The colour bits at 138; when neither is set in a long record, its video
  // mode at 133 (0 plain, 1 ANSI, 2 AVATAR, 3 RIP, which shows ANSI).
  CallerVideo Video() const;
  // The day's downloads in Kbytes: the 16-bit count at 170, or the long
  // record's 32-bit count at 210. Setting them also sets the longer
  // record's 16-bit copy at 210, and never touches 170 in a long record.
  std::int32_t DownloadsToday() const;
  void SetDownloadsToday(std::int32_t kbytes);
};

// The node's last-user file, open for the whole call with an exclusive
// record lock on it, so that a second door started on the same node (two
// callers let in at once) cannot serve another caller from the same record.
// The record is read and written through this one descriptor: closing any
// other descriptor of the file would let the lock go.
struct HeldCallerFile {
  UniqueFd handle;
  std::optional<FileLock> lock;  // none where the file system takes no locks
};

enum class NodeHold { Held, InUse, NoLocks };

// Locks the open last-user file; InUse when another door holds it.
NodeHold HoldNode(HeldCallerFile& file);

// Reads the first 180 bytes, decides the record size from them, and reads
// the rest of a longer record: Short when the file does not hold the whole
// record of that size.
[[nodiscard]] ReadResult ReadCallerRecord(HandleAccess& access, int handle, CallerRecord& caller);
// Writes the whole record at offset 0 of the open last-user file.
void WriteCallerRecord(HandleAccess& access, int handle, const CallerRecord& caller);
// The write-back at the end of a pass, through the file held for the call.
// With the host's version 2.01 time fields the host gets back the
// TimeOnToday it wrote.
void WriteBackCallerRecord(HandleAccess& access, int handle, CallerRecord& caller, bool version201,
                           std::int16_t host_time_on_today);

}  // namespace horasafe
