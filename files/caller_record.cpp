/*
 * Sizes, reads and writes the caller's record through one descriptor, and picks the fields that
 * suit its length. The reader sets size from the first 180 bytes; the writer and the field choices
 * then rely on it, so reading comes first. The node lock is tried once, without waiting, and is
 * kept beside the descriptor.
 */
#include "files/caller_record.hpp"

#include <cerrno>

namespace horasafe {

// The bits win over the mode, and AVATAR over ANSI: 0x24 at 138 sets both and gives Avatar. A
// 440-byte record with mode 1 stays Plain.
CallerVideo CallerRecord::Video() const {
  if (record.AvatarGraphics()) return CallerVideo::Avatar;
  if (record.AnsiGraphics()) return CallerVideo::Ansi;
  if (!IsLong()) return CallerVideo::Plain;
  switch (record.VideoMode()) {
    case 1:
    case 3: return CallerVideo::Ansi;
    case 2: return CallerVideo::Avatar;
    default: return CallerVideo::Plain;
  }
}

std::int32_t CallerRecord::DownloadsToday() const {
  return IsLong() ? record.DownloadsTodayLong() : record.DownloadsToday();
}

void CallerRecord::SetDownloadsToday(std::int32_t kbytes) {
  if (IsLong()) {
    record.SetDownloadsTodayLong(kbytes);
    return;
  }
  record.SetDownloadsToday(static_cast<std::int16_t>(kbytes));
  // A 180-byte record ends before 210, so only a longer one takes the copy.
  if (size > kUserRecordBaseSize) record.SetDownloadsTodayCopy(record.DownloadsToday());
}

ReadResult ReadCallerRecord(HandleAccess& access, int handle, CallerRecord& caller) {
  caller.size = kUserRecordBaseSize;
  const ReadResult first = access.ReadAt(handle, caller.record.data(), 0, kUserRecordBaseSize);
  caller.size = DoorRecordSize(caller.record.RecordSizeUnits(), first == ReadResult::Complete);
  // Size is already set here, so even a Short result leaves the size that was expected.
  if (first == ReadResult::Short || caller.size == kUserRecordBaseSize) return first;
  // The rest of a longer record follows the first 180 bytes.
  return access.ReadAt(handle, caller.record.data() + kUserRecordBaseSize, kUserRecordBaseSize,
                       caller.size - kUserRecordBaseSize);
}

void WriteCallerRecord(HandleAccess& access, int handle, const CallerRecord& caller) {
  access.WriteAt(handle, caller.record.data(), 0, caller.size);
}

NodeHold HoldNode(HeldCallerFile& file) {
  SysResult<FileLock> lock = FileLock::Take(file.handle.get(), LockKind::Exclusive, std::chrono::milliseconds(0));
  if (lock) {
    file.lock.emplace(std::move(*lock));
    return NodeHold::Held;
  }
  const int error = lock.error().error;
  // These two errors mean that another process holds a conflicting lock; other errors count as no
  // lock support.
  return error == EAGAIN || error == EACCES ? NodeHold::InUse : NodeHold::NoLocks;
}

void WriteBackCallerRecord(HandleAccess& access, int handle, CallerRecord& caller, bool version201,
                           std::int16_t host_time_on_today) {
  // With own time 77 and host time 12, the file gets 12 and memory ends at 77 again.
  const std::int16_t own_time_on_today = caller.record.TimeOnToday();
  if (version201) caller.record.SetTimeOnToday(host_time_on_today);
  WriteCallerRecord(access, handle, caller);
  caller.record.SetTimeOnToday(own_time_on_today);
}

}  // namespace horasafe
