#include "platform/terminal_mode.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace horasafe {

namespace {

// The modes to put back when the program is ended by a signal or by exit().
// A signal handler can reach no object of the program, so this table is the
// one piece of mutable state outside any object. It is changed only with the
// handled signals blocked, and the handler only reads it.
struct SavedMode {
  volatile sig_atomic_t in_use;
  int fd;
  termios mode;
};
constexpr int kSlots = 4;
SavedMode saved_modes[kSlots];

// The host's and the sysop's ways of stopping the program, and the abort of
// a program that failed past every report.
constexpr int kRestoringSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT};

// The latest mode first, so that a terminal raw twice over (the keyboard and
// the line on the same tty) ends in the mode it had before the first.
void RestoreAllSavedModes() {
  for (int i = kSlots - 1; i >= 0; --i) {
    if (saved_modes[i].in_use) tcsetattr(saved_modes[i].fd, TCSANOW, &saved_modes[i].mode);
  }
}

extern "C" void RestoreAtExit() { RestoreAllSavedModes(); }

// Puts the terminals back and ends the program by the same signal, so the
// parent sees the cause as it would have without the handler.
extern "C" void RestoreAndReraise(int signal_number) {
  RestoreAllSavedModes();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

// Installs the handler once for each signal that still has its default
// action; a signal the host has set to be ignored stays ignored, and a
// handler of someone else's is left alone.
void InstallOnce() {
  static const bool installed = [] {
    for (const int sig : kRestoringSignals) {
      struct sigaction current {};
      if (sigaction(sig, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = RestoreAndReraise;
      sigemptyset(&handler.sa_mask);
      for (const int other : kRestoringSignals) sigaddset(&handler.sa_mask, other);
      sigaction(sig, &handler, nullptr);
    }
    std::atexit(RestoreAtExit);
    return true;
  }();
  (void)installed;
}

// Blocks the handled signals (and SIGTTOU, so that setting the mode of the
// controlling terminal from a background job does not stop the program)
// while the table or a terminal mode is being changed.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (const int sig : kRestoringSignals) sigaddset(&block, sig);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &previous_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

constexpr char kDoing[] = "terminal mode";

void MakeRawMode(termios& t, RawStyle style) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (style == RawStyle::Line) t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

}  // namespace

SysStatus TerminalMode::MakeRaw(int fd, RawStyle style) {
  if (raw()) return {};
  if (fd < 0) return SysError{EBADF, kDoing};
  termios before{};
  if (!isatty(fd) || tcgetattr(fd, &before) != 0) return SysError{errno, kDoing};
  InstallOnce();
  SignalsBlocked blocked;
  int slot = -1;
  for (int i = 0; i < kSlots; ++i) {
    if (!saved_modes[i].in_use) {
      slot = i;
      break;
    }
  }
  // No room is left to keep another terminal's mode in.
  if (slot < 0) return SysError{ENOBUFS, kDoing};
  saved_modes[slot].fd = fd;
  saved_modes[slot].mode = before;
  saved_modes[slot].in_use = 1;
  termios raw_mode = before;
  MakeRawMode(raw_mode, style);
  if (tcsetattr(fd, TCSANOW, &raw_mode) != 0) {
    const SysError failed{errno, kDoing};
    saved_modes[slot].in_use = 0;
    return failed;
  }
  slot_ = slot;
  return {};
}

void TerminalMode::Restore() {
  if (!raw()) return;
  SignalsBlocked blocked;
  SavedMode& s = saved_modes[slot_];
  tcsetattr(s.fd, TCSANOW, &s.mode);
  s.in_use = 0;
  slot_ = -1;
}

}  // namespace horasafe
