#include "platform/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace horasafe {

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

SysStatus UniqueFd::Close() {
  if (fd_ < 0) return SysError{EBADF, "close"};
  // Linux frees the descriptor even when close reports an error, so it is
  // never closed twice.
  if (::close(std::exchange(fd_, -1)) != 0) return SysError{errno, "close"};
  return {};
}

}  // namespace horasafe
