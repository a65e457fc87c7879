// A connected pair of stream sockets for a test of the caller's line: the
// door's end becomes the line, the test plays the caller at the other.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace horasafe::testing {

class SocketPeer {
 public:
  SocketPeer() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) throw std::runtime_error("socketpair");
  }
  ~SocketPeer() {
    CloseCaller();
    ::close(fds_[0]);
  }
  SocketPeer(const SocketPeer&) = delete;
  SocketPeer& operator=(const SocketPeer&) = delete;

  int door() const { return fds_[0]; }
  int caller() const { return fds_[1]; }
  // Whether all the bytes went out.
  bool CallerSends(std::string_view bytes) const {
    return ::send(caller(), bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  // Whatever has arrived at the caller's end, without waiting.
  std::string CallerReceives() const {
    std::string data;
    char buffer[256];
    ssize_t n;
    while ((n = ::recv(caller(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      data.append(buffer, static_cast<std::size_t>(n));
    return data;
  }
  void CloseCaller() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace horasafe::testing
