#include "platform/inherited_socket.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace horasafe {

namespace {

// Descriptors are looked at below the soft limit on open files, and below
// this whatever the limit (some systems allow a million): a host hands its
// doors low numbers.
constexpr int kMostDescriptors = 65536;

int DescriptorsToLookAt() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostDescriptors;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kMostDescriptors));
}

// The socket a descriptor names, when it is a stream socket connected to a
// peer (a listening socket, or one never connected, has no peer).
using SocketId = std::pair<dev_t, ino_t>;
std::optional<SocketId> ConnectedStreamSocket(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  int type = 0;
  socklen_t type_size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_STREAM) return std::nullopt;
  sockaddr_storage peer{};
  socklen_t peer_size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) return std::nullopt;
  return SocketId{st.st_dev, st.st_ino};
}

}  // namespace

bool CameWithTheProgram(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

std::vector<int> InheritedStreamSockets() {
  std::vector<int> found;
  std::vector<SocketId> seen;
  const int end = DescriptorsToLookAt();
  for (int fd = 3; fd < end; ++fd) {
    if (!CameWithTheProgram(fd)) continue;
    const auto socket = ConnectedStreamSocket(fd);
    if (!socket || std::find(seen.begin(), seen.end(), *socket) != seen.end()) continue;
    seen.push_back(*socket);
    found.push_back(fd);
  }
  return found;
}

}  // namespace horasafe
