#include "platform/local_console.hpp"

#include "platform/file_handle.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "util/program_exit.hpp"

namespace horasafe {

namespace {

bool SameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

bool HasHungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

}  // namespace

LocalConsole::LocalConsole(ScreenCharset charset) : LocalConsole(STDIN_FILENO, STDOUT_FILENO, charset) {}

LocalConsole::LocalConsole(int keyboard_fd, int screen_fd, ScreenCharset charset)
    : keyboard_fd_(keyboard_fd), screen_fd_(screen_fd), charset_(charset), screen_is_terminal_(isatty(screen_fd) == 1) {
  struct stat st {};
  if (keyboard_fd_ < 0 || fstat(keyboard_fd_, &st) != 0) {
    keyboard_ = Keyboard::None;
  } else if (isatty(keyboard_fd_)) {
    // Raw mode keeps keys typed ahead; a terminal whose mode cannot be set
    // still gives its keys, a line at a time.
    static_cast<void>(mode_.MakeRaw(keyboard_fd_, RawStyle::Keyboard));
    keyboard_ = Keyboard::Terminal;
  } else if (S_ISREG(st.st_mode)) {
    keyboard_ = Keyboard::File;
  } else {
    keyboard_ = Keyboard::Stream;
  }
}

LocalConsole::~LocalConsole() = default;

void LocalConsole::Write(std::string_view bytes) {
  if (!screen_) return;
  const SysStatus written =
      charset_ == ScreenCharset::Cp437 ? WriteAll(screen_fd_, bytes) : WriteAll(screen_fd_, ForScreen(bytes, charset_));
  if (written) return;
  // The terminal that is the keyboard and the screen hung up before the
  // keyboard was looked at: the console has gone, nothing has failed.
  if (keyboard_ == Keyboard::Terminal && SameTerminal(keyboard_fd_, screen_fd_) && HasHungUp(keyboard_fd_)) {
    KeyboardGone();
    return;
  }
  // Nothing more is tried on a screen that failed, so the way out does not
  // fail again; the keyboard's mode is put back as the failure unwinds.
  screen_ = false;
  throw RunTimeError(kDiskWriteError,
                     std::string("writing to the local screen: ") + std::strerror(written.error().error));
}

void LocalConsole::Fill() {
  const auto now = std::chrono::steady_clock::now();
  bool readable = keyboard_ == Keyboard::File;
  if (keyboard_ != Keyboard::None && !readable) {
    pollfd p{keyboard_fd_, POLLIN, 0};
    const int r = poll(&p, 1, 0);
    if (r > 0 && (p.revents & POLLIN) != 0) {
      readable = true;
    } else if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      KeyboardGone();  // the other end has gone: no more keys
    }
  }
  if (readable) {
    unsigned char buffer[256];
    const ssize_t n = ::read(keyboard_fd_, buffer, sizeof buffer);
    if (n > 0) {
      if (keyboard_ == Keyboard::Terminal) {
        decoder_.Feed(buffer, static_cast<std::size_t>(n), now);
      } else {
        keys_.insert(keys_.end(), buffer, buffer + n);
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      KeyboardGone();
    }
  }
  decoder_.Take(keys_, now);
}

// A terminal that has hung up takes no more output either (a pty's slave
// fails every write once its master is closed): the screen that is that
// terminal is let go with it rather than failing as a broken disk would.
void LocalConsole::KeyboardGone() {
  if (keyboard_ == Keyboard::Terminal) {
    hung_up_ = true;
    if (SameTerminal(keyboard_fd_, screen_fd_)) screen_ = false;
  }
  keyboard_ = Keyboard::None;
}

bool LocalConsole::KeyWaiting() {
  if (keys_.empty()) Fill();
  return !keys_.empty();
}

unsigned char LocalConsole::ReadKey() {
  if (!KeyWaiting()) return 0;
  const unsigned char key = keys_.front();
  keys_.pop_front();
  return key;
}

int LocalConsole::WaitDescriptor() {
  return (keyboard_ == Keyboard::Terminal || keyboard_ == Keyboard::Stream) ? keyboard_fd_ : -1;
}

std::optional<std::chrono::steady_clock::time_point> LocalConsole::HeldKeysDue() {
  if (!decoder_.Holding()) return std::nullopt;
  return decoder_.HeldUntil();
}

void LocalConsole::Detach() {
  mode_.Restore();
  keyboard_ = Keyboard::None;
  screen_ = false;
  keys_.clear();
  decoder_ = KeyDecoder();
}

}  // namespace horasafe
