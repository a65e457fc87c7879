#include "platform/file_handle.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "platform/dos_name.hpp"
#include "platform/plain_file.hpp"

namespace horasafe {

SysResult<UniqueFd> OpenExisting(std::string_view dos_name, int flags) {
  const SysResult<std::string> path = ResolveDosName(dos_name);
  if (!path) return path.error();
  return OpenPlainFile(*path, flags);
}

SysResult<UniqueFd> OpenReadWrite(std::string_view dos_name) { return OpenExisting(dos_name, O_RDWR); }

SysResult<UniqueFd> CreateFile(std::string_view dos_name) {
  // Emptied only once it is known to be a plain file: what else stands
  // under the name is left as it is.
  const SysResult<std::string> path = ResolveDosName(dos_name);
  if (!path) return path.error();
  SysResult<UniqueFd> fd = OpenPlainFile(*path, O_RDWR | O_CREAT);
  struct stat st {};
  if (fd && fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd->get(), 0) != 0) {
    return SysError{errno, "truncate"};
  }
  return fd;
}

SysResult<std::size_t> ReadAtPosition(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, buffer + done, count - done, position + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysError{errno, "read"};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

SysStatus WriteAtPosition(int fd, const std::uint8_t* buffer, std::size_t count, std::int64_t position) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, buffer + done, count - done, position + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysError{errno, "write"};
    // A write that takes nothing sets no error number of its own.
    if (n == 0) return SysError{EIO, "write"};
    done += static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

// Whether the file can be positioned there at all, as a DOS seek before
// the read or write would have found. The positioned read or write needs no
// seek of its own, so this is asked only once one has failed, to tell a
// place that cannot be reached from a read or write that failed there: the
// failure of the seek when it cannot, else the read's or write's own.
SysError PositionedFailure(int fd, std::int64_t position, const SysError& failed) {
  if (::lseek(fd, position, SEEK_SET) < 0) return SysError{errno, kPositioning};
  return failed;
}

}  // namespace

SysResult<ReadResult> ReadRecordAt(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position) {
  if (position < 0) return SysError{EINVAL, kPositioning};
  const SysResult<std::size_t> n = ReadAtPosition(fd, buffer, count, position);
  if (!n) return PositionedFailure(fd, position, n.error());
  return *n == count ? ReadResult::Complete : ReadResult::Short;
}

ReadResult ReadRecordAt(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position,
                        const std::function<void()>& cannot_position) {
  const SysResult<ReadResult> read = ReadRecordAt(fd, buffer, count, position);
  if (!read && read.error().During(kPositioning)) {
    cannot_position();
    throw std::logic_error("a failed positioning did not end the program");
  }
  return read ? *read : ReadResult::Short;
}

SysStatus WriteRecordAt(int fd, const std::uint8_t* buffer, std::size_t count, std::int64_t position) {
  if (position < 0) return SysError{EINVAL, kPositioning};
  const SysStatus written = WriteAtPosition(fd, buffer, count, position);
  if (!written) return PositionedFailure(fd, position, written.error());
  return written;
}

namespace {

// How long the next wait of a writer that has taken nothing since
// `stalled_since` may last: at most a second, so it looks again; 0 once the
// limit has passed.
int StallWaitMilliseconds(std::chrono::steady_clock::time_point stalled_since, std::chrono::milliseconds limit) {
  const auto left =
      limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stalled_since);
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
}

}  // namespace

SysStatus WriteAllThrough(int fd, std::string_view bytes, const WriteOnce& write_once, const StillTaking& still_taking,
                          std::chrono::milliseconds stall_limit) {
  std::size_t done = 0;
  // Since when nothing has been taken; the clock is read only while waiting.
  std::optional<std::chrono::steady_clock::time_point> stalled_since;
  while (done < bytes.size()) {
    const ssize_t n = write_once(bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      stalled_since.reset();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!stalled_since) stalled_since = std::chrono::steady_clock::now();
      const int wait = StallWaitMilliseconds(*stalled_since, stall_limit);
      if (wait == 0) return SysError{ETIMEDOUT, "write"};
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, wait);
      if (still_taking && !still_taking(p.revents)) return SysError{EPIPE, "write"};
      continue;
    }
    return SysError{n < 0 ? errno : EIO, "write"};
  }
  return {};
}

SysStatus WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds stall_limit) {
  return WriteAllThrough(
      fd, bytes, [fd](const char* from, std::size_t count) { return ::write(fd, from, count); }, nullptr, stall_limit);
}

std::string PathOfDescriptor(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path[0] != '/') return {};
  path.resize(static_cast<std::size_t>(n));
  // A file removed since it was opened is named "<path> (deleted)".
  if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) return {};
  return path;
}

SysResult<std::int64_t> FileSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return SysError{errno, "stat"};
  return static_cast<std::int64_t>(st.st_size);
}

bool FileExists(std::string_view dos_name) {
  struct stat st {};
  const SysResult<std::string> path = ResolveDosName(dos_name);
  return path && ::stat(path->c_str(), &st) == 0;
}

}  // namespace horasafe
