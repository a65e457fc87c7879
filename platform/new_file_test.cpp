#include "platform/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

// Each file is new, under the prefix and six letters or digits, beside
// whatever stood under the prefix itself (a file, a link), which is left as
// it was; only its owner may read it, whatever the umask lets through.
TEST(NewFile, EachFileIsNewUnderANameOfItsOwn) {
  ScratchDir dir;
  ScratchDir outside;
  outside.Write("target", "not to be touched");
  dir.Write("Stale.Tmp", "left by a run that was broken off");
  std::filesystem::create_symlink(outside / "target", dir.path() / "Link.Tmp");
  const mode_t umask_before = ::umask(0);
  std::set<std::string> names;
  for (const char* stem : {"Stale.Tmp", "Link.Tmp", "Fresh.Tmp"}) {
    for (int i = 0; i < 20; ++i) {
      SCOPED_TRACE(std::string(stem) + " " + std::to_string(i));
      const SysResult<NewFile> created = CreateNewFile(dir / stem);
      ASSERT_TRUE(created) << std::strerror(created.error().error);
      const NewFile& made = *created;
      EXPECT_TRUE(made.fd);
      const std::string name = std::filesystem::path(made.path).filename().string();
      EXPECT_EQ(std::filesystem::path(made.path).parent_path(), dir.path());
      ASSERT_EQ(name.size(), std::string(stem).size() + 7);
      EXPECT_TRUE(name.starts_with(std::string(stem) + "."));
      for (const char c : name.substr(name.size() - 6)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
      EXPECT_TRUE(names.insert(name).second) << name << " came twice";
      struct stat st {};
      ASSERT_EQ(::lstat(made.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_size, 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_NE(fcntl(made.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
      EXPECT_EQ(fcntl(made.fd.get(), F_GETFL) & O_ACCMODE, O_RDWR);
    }
  }
  ::umask(umask_before);
  EXPECT_EQ(dir.Read("Stale.Tmp"), "left by a run that was broken off");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "Link.Tmp"));
  EXPECT_EQ(outside.Read("target"), "not to be touched");
}

// A folder where no file can be made ends the attempt at once with the
// reason, rather than trying name after name.
TEST(NewFile, NoFileWhereTheFolderIsMissing) {
  ScratchDir dir;
  dir.Write("plain", "a file, not a folder");
  struct Case {
    std::string prefix;
    int error;
  };
  const Case cases[] = {{dir / "missing/Bankfile.Tmp", ENOENT}, {dir / "plain/Bankfile.Tmp", ENOTDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const SysResult<NewFile> made = CreateNewFile(c.prefix);
    EXPECT_FALSE(made);
    EXPECT_EQ(made.error().error, c.error);
  }
  EXPECT_EQ(dir.Read("plain"), "a file, not a folder");
}

}  // namespace
}  // namespace horasafe
