/*
 * Checks name resolution against real files in a scratch directory, whose root is put before most
 * names so that only the part below it varies.
 */
#include "platform/dos_name.hpp"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

TEST(ResolveDosName, ComponentsMatchWithoutRegardToCase) {
  ScratchDir dir;
  dir.Write("Max/lastus02.bbs", "x");
  dir.Write("Max/Active02.Bbs", "x");
  const std::string root = dir.path().string();
  // Only Max and its two files exist. NEWFILE.DAT keeps its spelling below the corrected Max,
  // while below the missing NOWHERE just the separators change.
  const struct {
    std::string dos;
    std::string posix;
  } cases[] = {
      {root + "\\MAX\\LASTUS02.BBS", root + "/Max/lastus02.bbs"},
      {root + "/max/Lastus02.Bbs", root + "/Max/lastus02.bbs"},
      {root + "\\MAX\\active02.bbs", root + "/Max/Active02.Bbs"},
      {root + "\\MAX\\NEWFILE.DAT", root + "/Max/NEWFILE.DAT"},
      {root + "\\NOWHERE\\X.DAT", root + "/NOWHERE/X.DAT"},
      {root + "\\MAX\\NUL", "/dev/null"},
      {"nul", "/dev/null"},
      {"C:\\LOG\\Nul", "/dev/null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveDosName(c.dos), c.posix) << c.dos;
}

TEST(ResolveDosName, ExactSpellingFirstThenLexicographicallyFirstVariant) {
  ScratchDir dir;
  // The three names must be separate files, which needs a file system that tells case apart.
  dir.Write("b.txt", "1");
  dir.Write("B.TXT", "2");
  dir.Write("B.txt", "3");
  const std::string root = dir.path().string();
  EXPECT_EQ(ResolveDosName(root + "/b.txt"), root + "/b.txt");
  // No b.Txt exists, so all three match; in byte order capitals come first, which puts B.TXT
  // before B.txt and b.txt.
  EXPECT_EQ(ResolveDosName(root + "/b.Txt"), root + "/B.TXT");
}

TEST(DirectoryPart, UpToTheLastSeparator) {
  EXPECT_EQ(DirectoryPart("Horasafe.Dat"), "");
  EXPECT_EQ(DirectoryPart("C:\\MAX\\BANK\\Horasafe.Dat"), "C:\\MAX\\BANK\\");
  EXPECT_EQ(DirectoryPart("data/Horasafe.Dat"), "data/");
  EXPECT_EQ(DirectoryPart("\\Horasafe.Dat"), "\\");
}

}  // namespace
}  // namespace horasafe
