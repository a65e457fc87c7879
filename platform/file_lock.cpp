#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace horasafe {

namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

// The whole file, whatever its length now or later.
bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int r;
  do {
    r = fcntl(fd, F_SETLK, &lock);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

std::optional<FileLock> FileLock::Take(int fd, LockKind kind, std::chrono::milliseconds wait) {
  const short type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
  const auto give_up = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (SetLock(fd, type)) return FileLock(fd);
    // Held by another process: wait a little; anything else will not change.
    const int error = errno;
    if (error != EACCES && error != EAGAIN) return std::nullopt;
    if (std::chrono::steady_clock::now() >= give_up) {
      errno = EAGAIN;
      return std::nullopt;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  SetLock(fd_, F_UNLCK);
  fd_ = -1;
}

bool NamesFileAt(int fd, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  if (fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace horasafe
