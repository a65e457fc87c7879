#include "platform/file_time.hpp"

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/file_stamp.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;
using testing::StampLocal;

TEST(FileTimeSeconds, LocalTimeOfDayOfTheStamp) {
  ScratchDir dir;
  dir.Write("ACTIVE02.BBS", "");
  ASSERT_TRUE(StampLocal(dir / "ACTIVE02.BBS", 13, 45, 30));
  EXPECT_EQ(FileTimeSeconds(dir / "active02.bbs").value(), 49530);
  ASSERT_TRUE(StampLocal(dir / "ACTIVE02.BBS", 13, 45, 31));
  EXPECT_EQ(FileTimeSeconds(dir / "ACTIVE02.BBS").value(), 49530);  // two-second units
  const SysResult<std::int32_t> missing = FileTimeSeconds(dir / "missing.bbs");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error().error, ENOENT);
}

}  // namespace
}  // namespace horasafe
