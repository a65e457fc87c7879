/*
 * Checks the lookup against real files in scratch folders, first by the path or clash it reports
 * and then through the file functions that rely on it. The clash cases need a file system that
 * keeps names differing only in letter case apart. Apart from the directory part, which is plain
 * text work, each test writes its files first and then asks for them under other spellings.
 */
#include "platform/dos_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_handle.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

// The path found, or "<clash>" for a name that stands for several files.
std::string Found(std::string_view dos_name) {
  // Path, clash and other failure become one string, so a table row needs a single comparison.
  const SysResult<std::string> path = ResolveDosName(dos_name);
  if (!path) return path.error().error == kAmbiguousName ? "<clash>" : "<error>";
  return *path;
}

// A file that cannot be opened reads as empty, so comparing with text that is not empty also
// proves that the file is there.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ResolveDosName, ComponentsMatchWithoutRegardToCase) {
  ScratchDir dir;
  dir.Write("Max/lastus02.bbs", "x");
  dir.Write("Max/Active02.Bbs", "x");
  const std::string root = dir.path().string();
  // The root's own components are looked up as well, so no folder above the scratch files may have
  // a twin in other letter case. The rows with nothing on disk show where spelling is kept:
  // NEWFILE.DAT inside the real Max, and both parts of NOWHERE\X.DAT.
  const struct {
    std::string dos;
    std::string posix;
  } cases[] = {
      {root + "\\MAX\\LASTUS02.BBS", root + "/Max/lastus02.bbs"},
      {root + "/max/Lastus02.Bbs", root + "/Max/lastus02.bbs"},
      {root + "\\MAX\\active02.bbs", root + "/Max/Active02.Bbs"},
      {root + "/Max/Active02.Bbs", root + "/Max/Active02.Bbs"},
      {root + "\\MAX\\NEWFILE.DAT", root + "/Max/NEWFILE.DAT"},
      {root + "\\NOWHERE\\X.DAT", root + "/NOWHERE/X.DAT"},
      {root + "\\MAX\\NUL", "/dev/null"},
      {"nul", "/dev/null"},
      {"C:\\LOG\\Nul", "/dev/null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.dos), c.posix) << c.dos;
}

// Two or more entries that match a component, letter case aside, stand for
// no file at all, whether the name as spelt is one of them or not; the
// report names them all as they are on disk.
TEST(ResolveDosName, CaseVariantsOfOneComponentAreAClash) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::string dos;
    std::string clash;  // the entries, relative to the folder, as reported
  } cases[] = {
      {"two variants", {"Horasafe.Dat", "HORASAFE.DAT"}, "horasafe.dat", "`@/HORASAFE.DAT' and `@/Horasafe.Dat'"},
      {"three variants", {"b.txt", "B.TXT", "B.txt"}, "b.TXT", "`@/B.TXT', `@/B.txt' and `@/b.txt'"},
      {"the exact spelling and a variant",
       {"Horasafe.Dat", "HORASAFE.DAT"},
       "HORASAFE.DAT",
       "`@/HORASAFE.DAT' and `@/Horasafe.Dat'"},
      {"a folder", {"Bank/Horasafe.Dat", "BANK/Horasafe.Dat"}, "bank\\Horasafe.Dat", "`@/BANK' and `@/Bank'"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // Each file holds its own name, so one that was emptied or overwritten shows up below.
    for (const std::string& file : c.files) dir.Write(file, file);
    const std::string root = dir.path().string();
    const std::string name = root + "/" + c.dos;
    EXPECT_EQ(Found(name), "<clash>") << c.what;
    std::string clash = c.clash;
    // "@" stands for the scratch folder, whose path is known only at run time. The search restarts
    // from the front after each replacement, so that path must not hold an "@" itself.
    for (std::size_t at; (at = clash.find('@')) != std::string::npos;) clash.replace(at, 1, root);
    EXPECT_EQ(CaseClashText(name), clash + " differ only in letter case") << c.what;

    // Nothing is created over, emptied or picked among them.
    const SysResult<UniqueFd> created = CreateFile(name);
    // Must stop the test here, since the next line reads the error.
    ASSERT_FALSE(created) << c.what;
    EXPECT_EQ(created.error().error, kAmbiguousName) << c.what;
    EXPECT_FALSE(OpenReadWrite(name)) << c.what;
    EXPECT_FALSE(FileExists(name)) << c.what;
    for (const std::string& file : c.files) EXPECT_EQ(Contents(dir.path() / file), file) << c.what << ": " << file;
    // A file created under a third spelling would leave those checked above intact, and only the
    // count would show it: 3 instead of 2 in the first row. Folders are not counted, so the row
    // with BANK and Bank expects 2 as well.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      entries += entry.is_regular_file();
    EXPECT_EQ(entries, c.files.size()) << c.what;
  }
}

TEST(ResolveDosName, OneVariantIsFoundAndANewFileKeepsItsSpelling) {
  ScratchDir dir;
  dir.Write("Bank/Horasafe.Dat", "bank");
  const std::string root = dir.path().string();
  EXPECT_EQ(CaseClashText(root + "/BANK/HORASAFE.DAT"), "");

  const SysResult<UniqueFd> found = OpenReadWrite(root + "\\BANK\\HORASAFE.DAT");
  ASSERT_TRUE(found);
  // A successful open does not tell which file was opened, so the descriptor is asked. Its path
  // has links resolved, hence the canonical form on the other side.
  EXPECT_EQ(PathOfDescriptor(found->get()), std::filesystem::canonical(dir.path() / "Bank/Horasafe.Dat").string());

  // The folder takes its spelling from disk while the new file keeps the one given.
  ASSERT_TRUE(CreateFile(root + "\\BANK\\LastUser.Bbs"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Bank/LastUser.Bbs"));
  EXPECT_EQ(Contents(dir.path() / "Bank/Horasafe.Dat"), "bank");
}

// Works on the text alone: no disk is consulted, and letter case, drive and kind of separator come
// back as given.
TEST(DirectoryPart, UpToTheLastSeparator) {
  EXPECT_EQ(DirectoryPart("Horasafe.Dat"), "");
  EXPECT_EQ(DirectoryPart("C:\\MAX\\BANK\\Horasafe.Dat"), "C:\\MAX\\BANK\\");
  EXPECT_EQ(DirectoryPart("data/Horasafe.Dat"), "data/");
  EXPECT_EQ(DirectoryPart("\\Horasafe.Dat"), "\\");
}

}  // namespace
}  // namespace horasafe
