// Files by handle: POSIX descriptors standing in for DOS file handles. The
// handle numbers shown in error reports are the descriptors.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys_result.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe {

// Opens a DOS-named plain file (or the null device) with the given open
// flags, without waiting; an "open" error when it cannot be opened or is a
// folder, a pipe or another device (see OpenPlainFile), a kAmbiguousName
// error when the name stands for more than one file (platform/dos_name.hpp).
SysResult<UniqueFd> OpenExisting(std::string_view dos_name, int flags);
// Opens a DOS-named file for reading and writing, others may do the same.
SysResult<UniqueFd> OpenReadWrite(std::string_view dos_name);
// Creates (or empties) a DOS-named plain file for reading and writing; a
// folder, pipe or device under the name is refused and left alone. A file
// that cannot be emptied is a "truncate" error; a name that stands for more
// than one file is a kAmbiguousName error, and none of them is touched.
SysResult<UniqueFd> CreateFile(std::string_view dos_name);

// Reads up to count bytes at a position: the number read (a read past the
// end gives fewer bytes, not an error), or a "read" error.
SysResult<std::size_t> ReadAtPosition(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position);
// Writes all count bytes at a position, or fails with a "write" error.
SysStatus WriteAtPosition(int fd, const std::uint8_t* buffer, std::size_t count, std::int64_t position);

// A record read or written at a byte position stands for two DOS calls: one
// that moves the file pointer there, then the read or the write. A failure
// of the first (a handle that is not open, a device that cannot seek, a
// position before the start) is an error during kPositioning; the others
// are "read" or "write" errors. The bytes go in one call at the position;
// the descriptor's own offset is not used.
inline constexpr char kPositioning[] = "seek";

enum class ReadResult {
  Complete,  // every byte asked for arrived
  Short,     // fewer arrived: the end of the file
};
SysResult<ReadResult> ReadRecordAt(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position);

// What a reader with its own reports gets back: the file pointer that could
// not be moved is handled by `cannot_position`, which ends the program. A
// read that failed is Short here: such a reader stops at a record cut short.
[[nodiscard]] ReadResult ReadRecordAt(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position,
                                      const std::function<void()>& cannot_position);

SysStatus WriteRecordAt(int fd, const std::uint8_t* buffer, std::size_t count, std::int64_t position);

// The longest a writer waits for a descriptor (or the caller's line) that
// takes no byte: what is stuck that long is taken as gone.
inline constexpr std::chrono::milliseconds kWriteStallLimit{30000};
// Writes all the bytes to a descriptor (a file, a pipe, a terminal), waiting
// while a non-blocking one is full, but not for ever: once it has taken no
// byte for `stall_limit` the write gives up with ETIMEDOUT. A failure is a
// "write" error.
SysStatus WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds stall_limit = kWriteStallLimit);

// One write of as much of the bytes as the descriptor takes: the number
// written, or -1 with errno set (EAGAIN while it is full).
using WriteOnce = std::function<ssize_t(const char* from, std::size_t count)>;
// Asked after each wait for a full descriptor, with the events the wait
// saw (0 when it saw none): whether the other end may still take bytes.
using StillTaking = std::function<bool(short revents)>;
// WriteAll with the writes made by `write_once` (a socket's send, say) and,
// when `still_taking` is given, a writer that stops as soon as it says no:
// EPIPE then, as for a peer that has gone.
SysStatus WriteAllThrough(int fd, std::string_view bytes, const WriteOnce& write_once, const StillTaking& still_taking,
                          std::chrono::milliseconds stall_limit);
// Size of the open file in bytes, or a "stat" error.
SysResult<std::int64_t> FileSize(int fd);
// Whether one file stands under the DOS name (a name that stands for more
// than one is not taken for any).
bool FileExists(std::string_view dos_name);
// The absolute path of the file open at a descriptor, as the system knows
// it; empty when it cannot tell (the file removed since, no /proc).
std::string PathOfDescriptor(int fd);

}  // namespace horasafe
