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

// Whether the descriptor names what a file opened so may be; the error
// number says what it is instead. A file only written to (a log) may be any
// character device, a printer or /dev/full say: writing needs no end.
SysStatus CheckPlain(int fd, bool write_only) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return SysError{errno, "open"};
  if (S_ISREG(st.st_mode) || IsNullDevice(st) || (write_only && S_ISCHR(st.st_mode))) return {};
  if (S_ISDIR(st.st_mode)) return SysError{EISDIR, "open"};
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return SysError{ESPIPE, "open"};
  return SysError{ENODEV, "open"};
}

}  // namespace

SysResult<UniqueFd> OpenPlainFile(const std::string& path, int flags, mode_t mode) {
  // Without O_NONBLOCK the open of a pipe would wait for its other end.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SysError{errno, "open"};
  UniqueFd owner(fd);
  if (const SysStatus plain = CheckPlain(fd, (flags & O_ACCMODE) == O_WRONLY); !plain) return plain.error();
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return SysError{errno, "open"};
  return owner;
}

}  // namespace horasafe
