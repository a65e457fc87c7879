#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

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
    EXPECT_TRUE(FileLock::Take(fd, LockKind::Shared, 0ms).has_value());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileLock::Take(fd, LockKind::Exclusive, 50ms).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  }
  // Once the other process has let go (or ended), the lock is there.
  auto lock = FileLock::Take(fd, LockKind::Exclusive, 50ms);
  EXPECT_TRUE(lock.has_value());
  {
    OtherProcess writer(path, LockKind::Shared, 50ms);
    EXPECT_FALSE(writer.taken());  // it gave up after its wait
  }
  lock->Release();
  OtherProcess writer(path, LockKind::Exclusive);
  EXPECT_TRUE(writer.taken());
  ::close(fd);
}

TEST(FileLock, ADescriptorThatCannotBeLockedGivesNothingAtOnce) {
  ScratchDir dir;
  dir.Write("f", "x");
  const int read_only = ::open((dir / "f").c_str(), O_RDONLY);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(FileLock::Take(read_only, LockKind::Exclusive, 1000ms).has_value());
  EXPECT_FALSE(FileLock::Take(-1, LockKind::Shared, 1000ms).has_value());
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
