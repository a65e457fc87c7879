/*
 * Writes files of known bytes into a scratch folder and checks what TextFileReader makes of them.
 * AllLines serves the tests that compare lines alone; those of the cut flag and the read error
 * keep the reader, since they ask it for its state. The last test checks the errors of a failed
 * open.
 */
#include "platform/text_file.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"
#include "tests/support/unreadable_file.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

std::vector<std::string> AllLines(const std::string& name, std::size_t limit = 255) {
  std::vector<std::string> lines;
  auto reader = TextFileReader::Open(name, limit);
  // A failed open gives no lines, just as an empty file does.
  if (!reader) return lines;
  while (auto line = reader->ReadLine()) lines.push_back(*line);
  return lines;
}

// A CR within a line stays, as only one at its very end is taken off.
TEST(TextFileReader, LineEndsAndCtrlZ) {
  ScratchDir dir;
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"one\r\ntwo\x1Athree\r\n", {"one", "two"}},
      {"\x1A", {}},
      {"", {}},
      {"x\ry\n", {"x\ry"}},
  };
  for (const auto& c : cases) {
    dir.Write("t.txt", c.bytes);
    EXPECT_EQ(AllLines(dir / "t.txt"), c.lines);
  }
}

TEST(TextFileReader, LongLinesAreCutAndTheirRestSkipped) {
  ScratchDir dir;
  // Of the 300 characters 256 are kept at first and then cut to 255; the other 44 must not turn up
  // as a line of their own.
  dir.Write("t.txt", std::string(300, 'a') + "\r\n" + std::string(255, 'b') + "\r\nend");
  const auto lines = AllLines(dir / "t.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(255, 'a'));
  EXPECT_EQ(lines[1], std::string(255, 'b'));
  EXPECT_EQ(lines[2], "end");
}

// The reader says which lines it cut: one a character too long is, one just
// at the limit (with or without its CR) is not.
TEST(TextFileReader, SaysWhetherItCutTheLastLine) {
  ScratchDir dir;
  dir.Write("t.txt", std::string(256, 'a') + "\n" + std::string(255, 'b') + "\r\n" + std::string(255, 'c') + "\n");
  auto reader = TextFileReader::Open(dir / "t.txt");
  ASSERT_TRUE(reader);
  std::vector<bool> cut;
  while (reader->ReadLine()) cut.push_back(reader->LastLineCut());
  EXPECT_EQ(cut, (std::vector<bool>{true, false, false}));
}

// A read that fails ends the lines without being the end of the file: the
// reader keeps the error for its caller.
TEST(TextFileReader, AReadErrorIsKeptAndIsNoEndOfTheFile) {
  if (!testing::HaveUnreadableFile()) GTEST_SKIP() << "no file here whose reads fail";
  auto failing = TextFileReader::Open(testing::kUnreadableFile);
  // The open succeeds; the failure comes only with the first read, inside ReadLine.
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->ReadLine(), std::nullopt);
  EXPECT_EQ(failing->ReadError(), EIO);

  ScratchDir dir;
  dir.Write("t.txt", "a\r\nb");
  auto whole = TextFileReader::Open(dir / "t.txt");
  ASSERT_TRUE(whole);
  // Reading to the end makes the 0 below the state after a true end of file, not that of a reader
  // still unused.
  while (whole->ReadLine()) {
  }
  EXPECT_EQ(whole->ReadError(), 0);
}

TEST(TextFileReader, MissingFileOrFolderCannotBeOpened) {
  ScratchDir dir;
  EXPECT_EQ(TextFileReader::Open(dir / "missing.txt").error().error, ENOENT);
  // On Linux a plain open() of a folder for reading succeeds, so this error shows that the folder
  // is refused on purpose, before any line is read.
  EXPECT_EQ(TextFileReader::Open(dir.path().string()).error().error, EISDIR);
  EXPECT_FALSE(CanOpenForReading(dir / "missing.txt"));
}

}  // namespace
}  // namespace horasafe
