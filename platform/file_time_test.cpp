#include "platform/file_time.hpp"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

void StampLocal(const std::string& path, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 15;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  const utimbuf times{mktime(&t), mktime(&t)};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST(FileTimeSeconds, LocalTimeOfDayOfTheStamp) {
  ScratchDir dir;
  dir.Write("ACTIVE02.BBS", "");
  StampLocal(dir / "ACTIVE02.BBS", 13, 45, 30);
  EXPECT_EQ(FileTimeSeconds(dir / "active02.bbs"), 49530);
  StampLocal(dir / "ACTIVE02.BBS", 13, 45, 31);
  EXPECT_EQ(FileTimeSeconds(dir / "ACTIVE02.BBS"), 49530);  // two-second units
  EXPECT_EQ(FileTimeSeconds(dir / "missing.bbs"), -1);
}

}  // namespace
}  // namespace horasafe
