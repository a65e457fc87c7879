// A plain file that opens but every read of which fails (EIO), for the tests
// of what a read error does: a process's own memory read from offset 0, an
// address that is never mapped. It is the memory of whichever process opens
// it, so a link to it in a board's folder fails the program's own reads. No
// superuser is needed, and a superuser gets the same error.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace horasafe::testing {

inline constexpr char kUnreadableFile[] = "/proc/self/mem";

// Whether this machine has such a file (a /proc that gives the error).
inline bool HaveUnreadableFile() {
  const int fd = ::open(kUnreadableFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte = 0;
  const bool fails = ::read(fd, &byte, 1) < 0 && errno == EIO;
  ::close(fd);
  return fails;
}

}  // namespace horasafe::testing
