#include "platform/file_time.hpp"

#include <sys/stat.h>
#include <utime.h>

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
  EXPECT_EQ(FileTimeSeconds(dir / "active02.bbs"), 49530);
  ASSERT_TRUE(StampLocal(dir / "ACTIVE02.BBS", 13, 45, 31));
  EXPECT_EQ(FileTimeSeconds(dir / "ACTIVE02.BBS"), 49530);  // two-second units
  EXPECT_EQ(FileTimeSeconds(dir / "missing.bbs"), -1);
}

}  // namespace
}  // namespace horasafe
