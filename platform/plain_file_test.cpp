#include "platform/plain_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/append_file.hpp"
#include "platform/file_handle.hpp"
#include "platform/text_file.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

// What stands under the name a file is opened by.
enum class Thing { PlainFile, Missing, Folder, Pipe, ZeroDevice, NullDevice };

void Put(const ScratchDir& dir, const std::string& name, Thing thing) {
  const std::string path = dir / name;
  switch (thing) {
    case Thing::PlainFile: dir.Write(name, "kept\r\n"); break;
    case Thing::Missing: break;
    case Thing::Folder: std::filesystem::create_directory(path); break;
    case Thing::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Thing::ZeroDevice: std::filesystem::create_symlink("/dev/zero", path); break;
    case Thing::NullDevice: std::filesystem::create_symlink("/dev/null", path); break;
  }
}

// A pipe that nobody holds open, opened for reading or for writing, would
// make a plain open() wait for ever: these opens must come back at once.
TEST(PlainFile, OnlyPlainFilesAndTheNullDeviceAreOpened) {
  const struct {
    Thing thing;
    int flags;
    int error;  // 0: opened
  } cases[] = {
      {Thing::PlainFile, O_RDONLY, 0},     {Thing::PlainFile, O_RDWR, 0},     {Thing::NullDevice, O_RDWR, 0},
      {Thing::Missing, O_RDONLY, ENOENT},  {Thing::Folder, O_RDONLY, EISDIR}, {Thing::Pipe, O_RDONLY, ESPIPE},
      {Thing::Pipe, O_RDWR, ESPIPE},       {Thing::Pipe, O_WRONLY, ENXIO},    {Thing::ZeroDevice, O_RDONLY, ENODEV},
      {Thing::ZeroDevice, O_RDWR, ENODEV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "thing " << static_cast<int>(c.thing) << ", flags " << c.flags);
    ScratchDir dir;
    Put(dir, "NAME", c.thing);
    const SysResult<UniqueFd> fd = OpenPlainFile(dir / "NAME", c.flags);
    EXPECT_EQ(fd.ok(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(fd.error().error, c.error);
    } else {
      // The descriptor handed out blocks as usual.
      EXPECT_EQ(fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0);
    }
  }
}

// Creating and reading text refuse the same things, appending a folder and a
// pipe; each leaves what it refused as it was.
TEST(PlainFile, CreateAppendAndTextReadersRefuseWhatIsNoPlainFile) {
  for (const Thing thing : {Thing::Folder, Thing::Pipe, Thing::ZeroDevice}) {
    SCOPED_TRACE(static_cast<int>(thing));
    ScratchDir dir;
    Put(dir, "NAME", thing);
    const auto before = std::filesystem::symlink_status(dir.path() / "NAME").type();
    EXPECT_FALSE(CreateFile(dir / "NAME"));
    const SysResult<AppendFile> log = AppendFile::Open(dir / "NAME");
    EXPECT_EQ(log.ok(), thing == Thing::ZeroDevice);
    EXPECT_FALSE(log.error().During(AppendFile::kCreating));
    EXPECT_FALSE(TextFileReader::Open(dir / "NAME"));
    EXPECT_FALSE(CanOpenForReading(dir / "NAME"));
    EXPECT_EQ(std::filesystem::symlink_status(dir.path() / "NAME").type(), before);
  }
}

TEST(PlainFile, CreateEmptiesAPlainFileAndAppendKeepsIt) {
  ScratchDir dir;
  Put(dir, "LOG", Thing::PlainFile);
  SysResult<AppendFile> log = AppendFile::Open(dir / "LOG");
  ASSERT_TRUE(log);
  log->Append("more\r\n");
  log->Close();
  EXPECT_EQ(dir.Read("LOG"), "kept\r\nmore\r\n");
  // A log that is not there is made, unless its folder is missing too.
  EXPECT_TRUE(AppendFile::Open(dir / "NEWLOG"));
  EXPECT_TRUE(dir.Exists("NEWLOG"));
  const SysResult<AppendFile> nowhere = AppendFile::Open(dir / "missing/LOG");
  ASSERT_FALSE(nowhere);
  EXPECT_TRUE(nowhere.error().During(AppendFile::kCreating));
  EXPECT_EQ(nowhere.error().error, ENOENT);

  EXPECT_TRUE(CreateFile(dir / "LOG"));
  EXPECT_EQ(dir.Read("LOG"), "");
  EXPECT_TRUE(CreateFile(dir / "NEW"));
  EXPECT_TRUE(dir.Exists("NEW"));
  // The DOS name nul stays the null device, for reading and for the log.
  EXPECT_TRUE(OpenReadWrite("nul"));
  EXPECT_TRUE(AppendFile::Open("NUL"));
}

}  // namespace
}  // namespace horasafe
