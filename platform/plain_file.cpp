#include "platform/plain_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace horasafe {

namespace {

bool IsNullDevice(const struct stat& st) {
  struct stat null {};
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

// 0 when the descriptor names what a file opened so may be, else the error
// number that says what it is instead. A file only written to (a log) may
// be any character device, a printer or /dev/full say: writing needs no end.
int NotPlainError(int fd, bool write_only) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISREG(st.st_mode) || IsNullDevice(st) || (write_only && S_ISCHR(st.st_mode))) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return ESPIPE;
  return ENODEV;
}

}  // namespace

UniqueFd OpenPlainFile(const std::string& path, int flags, mode_t mode) {
  // Without O_NONBLOCK the open of a pipe would wait for its other end.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  UniqueFd owner(fd);
  if (!owner) return owner;
  int error = NotPlainError(fd, (flags & O_ACCMODE) == O_WRONLY);
  if (error == 0) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    owner.Reset();
    errno = error;
  }
  return owner;
}

}  // namespace horasafe
