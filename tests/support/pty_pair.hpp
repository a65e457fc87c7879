// A pseudo-terminal for tests: the test holds the master side and plays the
// terminal (or the host's end of a caller's line); the slave side is what the
// program under test reads and writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace horasafe::testing {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
    const char* name = ptsname(master_);
    if (name == nullptr) throw std::runtime_error("no pty name");
    slave_name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("cannot open the pty slave");
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& slave_name() const { return slave_name_; }

  // Types bytes as the terminal sends them.
  void Type(std::string_view bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot type on the pty");
    }
  }
  // Whatever the slave side has written, waiting up to timeout_ms for the first byte.
  std::string Read(int timeout_ms = 200) const {
    std::string data;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, data.empty() ? timeout_ms : 20) > 0 && (p.revents & POLLIN) != 0) {
      char buffer[1024];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
  }
  termios SlaveMode() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

inline bool SameMode(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
    return false;
  }
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return true;
}

}  // namespace horasafe::testing
