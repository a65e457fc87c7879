#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using namespace std::chrono_literals;
using testing::OtherProcess;
using testing::ScratchDir;

TEST(FileLock, SharedLocksGoTogetherAndAnExclusiveOneWaitsForThem) {
  ScratchDir dir;
  dir.Write("Horasafe.Dat", std::string(128, '\0'));
  const std::string path = dir / "Horasafe.Dat";
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  {
    OtherProcess reader(path, LockKind::Shared);
    ASSERT_TRUE(reader.taken());
    EXPECT_TRUE(FileLock::Take(fd, LockKind::Shared, 0ms).ok());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileLock::Take(fd, LockKind::Exclusive, 50ms).ok());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  }
  // Once the other process has let go (or ended), the lock is there.
  auto lock = FileLock::Take(fd, LockKind::Exclusive, 50ms);
  EXPECT_TRUE(lock.ok());
  {
    OtherProcess writer(path, LockKind::Shared, 50ms);
    EXPECT_FALSE(writer.taken());  // it gave up after its wait
  }
  lock->Release();
  OtherProcess writer(path, LockKind::Exclusive);
  EXPECT_TRUE(writer.taken());
  ::close(fd);
}

// A waiter sleeps in the kernel's queue until the holder lets go or its
// wait is over, whatever the signal mask it was called with and the other
// signals it gets meanwhile, and it leaves the wake-up signal as it was.
struct WaitCase {
  const char* name;
  bool wake_signal_blocked;  // the program had the wake-up signal blocked
  bool other_signals;        // another signal with a handler arrives meanwhile
};

class LockWait : public ::testing::TestWithParam<WaitCase> {};

volatile sig_atomic_t g_other_signals = 0;
void CountOtherSignal(int) { g_other_signals = g_other_signals + 1; }

TEST_P(LockWait, GivesUpOnTimeAndTakesTheLockWhenTheHolderLetsGo) {
  ScratchDir dir;
  dir.Write("Horasafe.Dat", std::string(128, '\0'));
  const std::string path = dir / "Horasafe.Dat";
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  sigset_t before;
  sigemptyset(&before);
  if (GetParam().wake_signal_blocked) sigaddset(&before, SIGALRM);
  sigset_t saved;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, &saved), 0);
  struct sigaction other {};
  other.sa_handler = CountOtherSignal;
  struct sigaction saved_other {};
  sigaction(SIGUSR1, &other, &saved_other);
  g_other_signals = 0;

  OtherProcess holder(path, LockKind::Exclusive);
  ASSERT_TRUE(holder.taken());
  const pid_t me = ::getpid();
  // A helper sends the other signals during the first wait and ends after
  // 700 ms; the holder lets go then.
  const pid_t helper = fork();
  if (helper == 0) {
    for (int i = 0; i < 3; ++i) {
      ::usleep(60000);
      if (GetParam().other_signals) ::kill(me, SIGUSR1);
    }
    ::usleep(520000);
    _exit(0);
  }
  std::thread release([&] {
    // The other signals are for the waiting thread.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    int status = 0;
    waitpid(helper, &status, 0);
    holder.Let();
  });
  const auto started = std::chrono::steady_clock::now();
  const SysResult<FileLock> first = FileLock::Take(fd, LockKind::Shared, 300ms);
  const auto gave_up = std::chrono::steady_clock::now() - started;
  const bool second = FileLock::Take(fd, LockKind::Shared, 10000ms).ok();
  const auto taken = std::chrono::steady_clock::now() - started;
  release.join();

  EXPECT_FALSE(first);
  EXPECT_EQ(first.error().error, EAGAIN);
  EXPECT_GE(gave_up, 300ms);
  EXPECT_LT(gave_up, 650ms);
  EXPECT_TRUE(second);
  EXPECT_GE(taken, 650ms);
  EXPECT_LT(taken, 3000ms);
  if (GetParam().other_signals) {
    EXPECT_EQ(g_other_signals, 3);
  }
  // The wake-up signal's handler and the mask are as they were.
  struct sigaction alarm_now {};
  sigaction(SIGALRM, nullptr, &alarm_now);
  EXPECT_EQ(alarm_now.sa_handler, SIG_DFL);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, &saved, &after);
  EXPECT_EQ(sigismember(&after, SIGALRM), GetParam().wake_signal_blocked ? 1 : 0);
  sigaction(SIGUSR1, &saved_other, nullptr);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Waits, LockWait,
                         ::testing::Values(WaitCase{"plain", false, false}, WaitCase{"blocked", true, false},
                                           WaitCase{"signalled", false, true}),
                         [](const ::testing::TestParamInfo<WaitCase>& param_info) { return param_info.param.name; });

// Readers that take turns so that one of them always holds the file do
// not keep a writer out: the readers that come after it wait for it.
TEST(FileLock, AStreamOfReadersDoesNotKeepAWriterOut) {
  ScratchDir dir;
  dir.Write("Horasafe.Dat", std::string(128, '\0'));
  const std::string path = dir / "Horasafe.Dat";
  std::vector<pid_t> readers;
  for (int r = 0; r < 2; ++r) {
    const pid_t pid = fork();
    if (pid == 0) {
      ::usleep(static_cast<useconds_t>(r * 20000));
      const int fd = ::open(path.c_str(), O_RDWR);
      const auto until = std::chrono::steady_clock::now() + 1500ms;
      while (std::chrono::steady_clock::now() < until) {
        auto lock = FileLock::Take(fd, LockKind::Shared, 10000ms);
        if (!lock) _exit(1);
        ::usleep(40000);
      }
      _exit(0);
    }
    readers.push_back(pid);
  }
  ::usleep(200000);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const auto started = std::chrono::steady_clock::now();
  auto lock = FileLock::Take(fd, LockKind::Exclusive, 1000ms);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(lock.ok());
  EXPECT_LT(waited, 500ms);
  if (lock) lock->Release();
  for (const pid_t pid : readers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(fd);
}

TEST(FileLock, ADescriptorThatCannotBeLockedGivesNothingAtOnce) {
  ScratchDir dir;
  dir.Write("f", "x");
  const int read_only = ::open((dir / "f").c_str(), O_RDONLY);
  const auto started = std::chrono::steady_clock::now();
  // Neither is taken for a lock another program holds.
  EXPECT_EQ(FileLock::Take(read_only, LockKind::Exclusive, 1000ms).error().error, EBADF);
  EXPECT_EQ(FileLock::Take(-1, LockKind::Shared, 1000ms).error().error, EBADF);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  ::close(read_only);
}

TEST(NamesFileAt, AFileRenamedIntoThePlaceIsAnotherFile) {
  ScratchDir dir;
  dir.Write("Horasafe.Dat", "old");
  const std::string path = dir / "Horasafe.Dat";
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_TRUE(NamesFileAt(fd, path));
  dir.Write("new", "new");
  ASSERT_EQ(std::rename((dir / "new").c_str(), path.c_str()), 0);
  EXPECT_FALSE(NamesFileAt(fd, path));
  EXPECT_FALSE(NamesFileAt(fd, dir / "gone"));
  ::close(fd);
}

}  // namespace
}  // namespace horasafe
