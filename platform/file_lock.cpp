#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace horasafe {

namespace {

// The signal that ends a wait for a lock at its give-up time.
constexpr int kWakeSignal = SIGALRM;
// Where the kernel cannot queue the wait (it saw a deadlock among the
// waiters), the lock is tried again after this pause.
constexpr std::chrono::milliseconds kRetryPause{5};

// A lock covers one of two byte ranges of the file. The data: every byte a
// file of records can hold. The gate: one byte beyond them, which a program
// passes through on its way to the data. A writer holds the gate while it
// waits for the readers that are in the data to finish; readers that come
// after it wait at the gate, so a steady stream of them never keeps a
// writer out. A whole-file lock of another program covers both.
struct Range {
  off_t start;
  off_t length;
};
constexpr off_t kGateAt = off_t{1} << 62;
constexpr Range kData{0, kGateAt};
constexpr Range kGate{kGateAt, 1};

// `command` is F_SETLK (try once) or F_SETLKW (wait in the kernel's queue
// until the holder lets go, or a signal comes).
bool SetLock(int fd, short type, int command, Range range) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range.start;
  lock.l_len = range.length;
  return fcntl(fd, command, &lock) == 0;
}

bool SetLockNow(int fd, short type, Range range) {
  int r;
  do {
    r = SetLock(fd, type, F_SETLK, range) ? 0 : -1;
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

void IgnoreWakeUp(int) {}

// A one-shot timer that sends the wake signal to this thread, with a
// handler that does nothing and lets the signal interrupt a blocked fcntl.
// The signal's disposition and the thread's mask are put back as they were
// when it goes. Only a program that has to wait sets one up.
class WakeUpCall {
 public:
  WakeUpCall() {
    struct sigaction action {};
    action.sa_handler = IgnoreWakeUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait must end
    sigaction(kWakeSignal, &action, &old_action_);
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, kWakeSignal);
    pthread_sigmask(SIG_UNBLOCK, &wake, &old_mask_);
    struct sigevent event {};
    // The signal goes to this thread alone (glibc names no field for it).
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kWakeSignal;
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    armed_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  }
  ~WakeUpCall() {
    if (armed_) timer_delete(timer_);
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(kWakeSignal, &old_action_, nullptr);
  }
  WakeUpCall(const WakeUpCall&) = delete;
  WakeUpCall& operator=(const WakeUpCall&) = delete;

  // False when no timer could be made: the wait then cannot be bounded.
  bool Usable() const { return armed_; }
  void RingIn(std::chrono::nanoseconds after) {
    struct itimerspec when {};
    const auto ns = std::max<std::int64_t>(after.count(), 1);
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    timer_settime(timer_, 0, &when, nullptr);
  }

 private:
  timer_t timer_{};
  bool armed_ = false;
  struct sigaction old_action_ {};
  sigset_t old_mask_{};
};

// Waits in the kernel's queue for the lock until the give-up time; false
// with errno when it was not got (EAGAIN once the time is up).
bool WaitForLock(int fd, short type, Range range, std::chrono::steady_clock::time_point give_up) {
  WakeUpCall wake;
  for (;;) {
    const auto left = give_up - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) {
      errno = EAGAIN;
      return false;
    }
    if (!wake.Usable()) {
      // Without a timer the wait is made of tries, as a last resort.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kRetryPause));
      if (SetLockNow(fd, type, range)) return true;
      if (errno != EACCES && errno != EAGAIN) return false;
      continue;
    }
    wake.RingIn(left);
    if (SetLock(fd, type, F_SETLKW, range)) return true;
    const int error = errno;
    // The timer, or another signal: the clock says which.
    if (error == EINTR) continue;
    if (error == EDEADLK) {
      std::this_thread::sleep_for(kRetryPause);
      if (SetLockNow(fd, type, range)) return true;
      if (errno != EACCES && errno != EAGAIN) return false;
      continue;
    }
    errno = error;
    return false;
  }
}

// Takes the lock on the range, waiting for another process that holds it
// until the give-up time; false with errno when it was not got.
bool TakeRange(int fd, short type, Range range, std::chrono::steady_clock::time_point give_up, bool may_wait) {
  if (SetLockNow(fd, type, range)) return true;
  // Held by another process: wait for it; anything else will not change.
  const int error = errno;
  if (error != EACCES && error != EAGAIN) return false;
  if (!may_wait) {
    errno = EAGAIN;
    return false;
  }
  return WaitForLock(fd, type, range, give_up);
}

}  // namespace

std::optional<FileLock> FileLock::Take(int fd, LockKind kind, std::chrono::milliseconds wait) {
  const short type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
  const auto give_up = std::chrono::steady_clock::now() + wait;
  const bool may_wait = wait > std::chrono::milliseconds::zero();
  if (!TakeRange(fd, type, kGate, give_up, may_wait)) return std::nullopt;
  const bool taken = TakeRange(fd, type, kData, give_up, may_wait);
  const int error = errno;
  SetLockNow(fd, F_UNLCK, kGate);
  if (!taken) {
    errno = error;
    return std::nullopt;
  }
  return FileLock(fd);
}

void FileLock::Release() {
  if (fd_ < 0) return;
  SetLockNow(fd_, F_UNLCK, kData);
  fd_ = -1;
}

std::optional<std::int64_t> SizeOfFileAt(int fd, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  if (fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return std::nullopt;
  if (open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino) return std::nullopt;
  return static_cast<std::int64_t>(open_file.st_size);
}

bool NamesFileAt(int fd, const std::string& path) { return SizeOfFileAt(fd, path).has_value(); }

}  // namespace horasafe
