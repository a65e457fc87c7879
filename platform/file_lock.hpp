// POSIX record locks on a whole file, as several doors, the sysop's manager
// and VEDIRA take them on one bank data file: shared while reading,
// exclusive for a write. They are released when their owner lets them go,
// when the process ends (also by a kill), and also when the process closes
// any descriptor of that file, so a file that is locked is held open by one
// owner only. They work on network file systems too.
//
// A lock covers every byte a file of records can hold; on its way there a
// program passes a gate, one byte beyond them, which a writer holds while it
// waits for the readers in the file to finish, so that readers coming one
// after another never keep a writer out. Another program's lock on the
// whole file (the sysop's backup under fcntl.lockf, an older door) covers
// both and keeps each program out as before.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sys_result.hpp"

namespace horasafe {

enum class LockKind { Shared, Exclusive };

class FileLock {
 public:
  // Takes the lock on the file behind fd; while another process holds it,
  // sleeps in the kernel's queue until it lets go, and gives up after
  // `wait`: a "lock" error EAGAIN then. A descriptor that cannot be locked
  // at all (not open, opened without the access the lock needs) fails at
  // once, with the error that says why.
  static SysResult<FileLock> Take(int fd, LockKind kind, std::chrono::milliseconds wait);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // Lets the lock go; the descriptor stays open.
  void Release();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

// True when the open descriptor still names the file at that path (a
// rewrite may have renamed a new file into its place since it was opened).
bool NamesFileAt(int fd, const std::string& path);
// The same look, with the open file's size in bytes when it is that file.
std::optional<std::int64_t> SizeOfFileAt(int fd, const std::string& path);

}  // namespace horasafe
