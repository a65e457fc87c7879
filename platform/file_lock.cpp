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
SysStatus SetLock(int fd, short type, int command, Range range) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range.start;
  lock.l_len = range.length;
  if (fcntl(fd, command, &lock) != 0) return SysError{errno, "lock"};
  return {};
}

SysStatus SetLockNow(int fd, short type, Range range) {
  for (;;) {
    const SysStatus set = SetLock(fd, type, F_SETLK, range);
    if (set || set.error().error != EINTR) return set;
  }
}

// The try failed only because another process holds the range.
bool HeldElsewhere(const SysStatus& tried) { return tried.error().error == EACCES || tried.error().error == EAGAIN; }

// The lock is still held by another process at the give-up time.
constexpr SysError kGaveUp{EAGAIN, "lock"};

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

// Waits in the kernel's queue for the lock until the give-up time.
SysStatus WaitForLock(int fd, short type, Range range, std::chrono::steady_clock::time_point give_up) {
  WakeUpCall wake;
  for (;;) {
    const auto left = give_up - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return kGaveUp;
    if (!wake.Usable()) {
      // Without a timer the wait is made of tries, as a last resort.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kRetryPause));
      const SysStatus tried = SetLockNow(fd, type, range);
      if (tried || !HeldElsewhere(tried)) return tried;
      continue;
    }
    wake.RingIn(left);
    const SysStatus waited = SetLock(fd, type, F_SETLKW, range);
    if (waited) return waited;
    // The timer, or another signal: the clock says which.
    if (waited.error().error == EINTR) continue;
    if (waited.error().error == EDEADLK) {
      std::this_thread::sleep_for(kRetryPause);
      const SysStatus tried = SetLockNow(fd, type, range);
      if (tried || !HeldElsewhere(tried)) return tried;
      continue;
    }
    return waited;
  }
}

// Takes the lock on the range, waiting for another process that holds it
// until the give-up time.
SysStatus TakeRange(int fd, short type, Range range, std::chrono::steady_clock::time_point give_up, bool may_wait) {
  const SysStatus tried = SetLockNow(fd, type, range);
  // Held by another process: wait for it; anything else will not change.
  if (tried || !HeldElsewhere(tried)) return tried;
  if (!may_wait) return kGaveUp;
  return WaitForLock(fd, type, range, give_up);
}

}  // namespace

SysResult<FileLock> FileLock::Take(int fd, LockKind kind, std::chrono::milliseconds wait) {
  const short type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
  const auto give_up = std::chrono::steady_clock::now() + wait;
  const bool may_wait = wait > std::chrono::milliseconds::zero();
  if (const SysStatus gate = TakeRange(fd, type, kGate, give_up, may_wait); !gate) return gate.error();
  const SysStatus data = TakeRange(fd, type, kData, give_up, may_wait);
  static_cast<void>(SetLockNow(fd, F_UNLCK, kGate));
  if (!data) return data.error();
  return FileLock(fd);
}

void FileLock::Release() {
  if (fd_ < 0) return;
  static_cast<void>(SetLockNow(fd_, F_UNLCK, kData));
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
