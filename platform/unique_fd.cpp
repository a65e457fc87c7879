#include "platform/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace horasafe {

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int UniqueFd::Close() {
  if (fd_ < 0) return EBADF;
  // Linux frees the descriptor even when close reports an error, so it is
  // never closed twice.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace horasafe
