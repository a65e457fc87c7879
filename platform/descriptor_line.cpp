#include "platform/descriptor_line.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_handle.hpp"

namespace horasafe {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

bool IsSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SameFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return a >= 0 && b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int PollOnce(pollfd& p, int timeout_ms) {
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

bool SharesStandardStreams(int fd) { return SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO); }

bool SameCallerStream(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // A terminal is its device: a pty's slave opened again, or a serial port
  // under another name, is the same terminal.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev && isatty(a) == 1;
  const bool socket_or_pipe =
      (S_ISSOCK(sa.st_mode) && S_ISSOCK(sb.st_mode)) || (S_ISFIFO(sa.st_mode) && S_ISFIFO(sb.st_mode));
  return socket_or_pipe && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

DescriptorLine::DescriptorLine(int in_fd, int out_fd, Carrier carrier, bool standard_streams)
    : in_(in_fd),
      out_(out_fd),
      carrier_(carrier),
      standard_streams_(standard_streams || SharesStandardStreams(in_fd) || SharesStandardStreams(out_fd)),
      in_socket_(IsSocket(in_fd)),
      out_socket_(IsSocket(out_fd)),
      stall_limit_(kWriteStallLimit),
      opened_(IsOpen(in_fd) && IsOpen(out_fd)) {
  if (carrier_ == Carrier::Peer && !opened_) hung_up_ = true;
}

DescriptorLine::DescriptorLine(UniqueFd fd, Carrier carrier) : DescriptorLine(fd.get(), fd.get(), carrier) {
  owned_ = std::move(fd);
}

bool DescriptorLine::SameStreamAs(int fd) const { return SameCallerStream(fd, in_) || SameCallerStream(fd, out_); }

// The line's mode is put back before an owned descriptor is closed.
DescriptorLine::~DescriptorLine() { mode_.Restore(); }

bool DescriptorLine::CarrierDetect() {
  if (hung_up_) return false;
  if (carrier_ == Carrier::Modem) {
    int bits = 0;
    carrier_seen_ = in_ >= 0 && ioctl(in_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
    return carrier_seen_;
  }
  pollfd p{in_, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (PollOnce(p, 0) > 0) {
    if ((p.revents & (POLLNVAL | POLLERR | POLLHUP | POLLRDHUP)) != 0) {
      hung_up_ = true;
    } else if ((p.revents & POLLIN) != 0 && received_.empty()) {
      ReadAvailable();  // the end of a stream shows only when it is read
    }
  }
  return !hung_up_;
}

bool DescriptorLine::CallerHasHungUp() { return carrier_ == Carrier::Peer && opened_ && !CarrierDetect(); }

bool DescriptorLine::DataReady() {
  if (!received_.empty()) return true;
  if (in_ < 0 || hung_up_) return false;
  pollfd p{in_, POLLIN, 0};
  if (PollOnce(p, 0) > 0 && (p.revents & POLLIN) != 0) ReadAvailable();
  return !received_.empty();
}

void DescriptorLine::ReadAvailable() {
  unsigned char buffer[512];
  ssize_t n;
  do {
    n = in_socket_ ? recv(in_, buffer, sizeof buffer, MSG_DONTWAIT) : read(in_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    Received(buffer, static_cast<std::size_t>(n), received_);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    if (carrier_ == Carrier::Peer) hung_up_ = true;
  }
}

unsigned char DescriptorLine::Receive() {
  if (received_.empty()) return 0;
  const unsigned char c = received_.front();
  received_.pop_front();
  return c;
}

void DescriptorLine::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  SendWire(ToWire(bytes));
}

void DescriptorLine::SendWire(std::string_view wire) {
  if (out_ < 0 || hung_up_ || wire.empty()) return;
  // A socket is written without blocking whatever the host set, so that a
  // caller who stops reading shows here and the wait for it is bounded.
  const auto write_once = [this](const char* from, std::size_t count) {
    return out_socket_ ? send(out_, from, count, MSG_NOSIGNAL | MSG_DONTWAIT) : write(out_, from, count);
  };
  // While the other end is slow the write waits until it takes more, as the
  // driver's transmit-with-wait does, but not past a hang-up, and not for
  // ever: a line that has taken nothing for the stall limit counts as lost.
  const auto still_taking = [this](short revents) {
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    return carrier_ != Carrier::Modem || CarrierDetect();
  };
  const SysStatus sent = WriteAllThrough(out_, wire, write_once, still_taking, stall_limit_);
  if (!sent && sent.error().error == ETIMEDOUT) {
    hung_up_ = true;
  } else if (!sent) {
    Lost();
  }
}

void DescriptorLine::Lost() {
  if (carrier_ == Carrier::Peer) hung_up_ = true;
}

void DescriptorLine::FlushOutput() {
  // A socket has taken everything once the write returned; a tty drains.
  if (out_ >= 0 && isatty(out_)) tcdrain(out_);
}

bool DescriptorLine::Initialise() {
  if (!IsOpen(in_) || !IsOpen(out_)) return false;
  if (isatty(in_) && !mode_.MakeRaw(in_, RawStyle::Line)) return false;
  return true;
}

void DescriptorLine::Deinitialise() { mode_.Restore(); }

int DescriptorLine::WaitDescriptor() {
  if (hung_up_) return -1;
  if (carrier_ == Carrier::Modem) return carrier_seen_ ? in_ : -1;
  return in_;
}

// A terminal ends a line with CR, some send CR LF, and a raw TCP client
// (netcat) sends LF alone.
void DescriptorLine::Received(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    const bool second_of_cr_lf = after_cr_ && b == kLf;
    after_cr_ = b == kCr;
    if (!second_of_cr_lf) characters.push_back(b == kLf ? kCr : b);
  }
}

std::string DescriptorLine::ToWire(std::string_view characters) { return std::string(characters); }

}  // namespace horasafe
