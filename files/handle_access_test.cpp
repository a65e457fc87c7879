/*
 * Checks the file operations against real files and bad descriptors, comparing the captured screen
 * text byte for byte. Failures that let the program go on are told apart from those that end it by
 * whether ProgramExit is thrown. The fixture's fixed clock makes the stamp in each report
 * predictable.
 */
#include "files/handle_access.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/door_files.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::ScratchDir;

using AccessFixture = testing::DoorFiles;

TEST(HandleAccess, OpenFailureReportsTheNameInProperCase) {
  ScratchDir dir;
  AccessFixture f;
  EXPECT_FALSE(f.access.OpenHandle("LASTUS01.BBS"));
  EXPECT_EQ(f.console.screen, "\x07! 05 Jan 94 14:03:09 ERROR: Opening File ` Lastus01.Bbs'.\r\n");
}

TEST(HandleAccess, ReadsAndWritesAtPositions) {
  ScratchDir dir;
  dir.Write("f.bin", "0123456789");
  AccessFixture f;
  // The file was written as f.bin, so opening it by this name must not depend on case.
  UniqueFd h = f.access.OpenHandle(dir / "F.BIN");
  ASSERT_TRUE(h);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(f.access.ReadAt(h.get(), buffer, 3, 4), ReadResult::Complete);
  EXPECT_EQ(std::string(buffer, buffer + 4), "3456");
  // Only bytes 8 and 9 exist, so two of the four asked for can arrive.
  EXPECT_EQ(f.access.ReadAt(h.get(), buffer, 8, 4), ReadResult::Short);
  EXPECT_EQ(f.access.ReadAt(h.get(), buffer, 50, 4), ReadResult::Short);  // beyond the end
  const std::uint8_t out[2] = {'A', 'B'};
  // Replaces "23" in place; the bytes from position 4 on must stay.
  f.access.WriteAt(h.get(), out, 2, 2);
  f.access.CloseHandle(std::move(h));
  EXPECT_EQ(dir.Read("f.bin"), "01AB456789");
  // The two short reads above must leave no report.
  EXPECT_EQ(f.console.screen, "");
}

TEST(HandleAccess, CloseOfABadHandleIsReportedAndTheProgramGoesOn) {
  AccessFixture f;
  f.access.CloseHandle(UniqueFd(977));
  EXPECT_EQ(f.console.screen, "\x07! 05 Jan 94 14:03:09 ERROR: Closing file (Handle # 977)\r\n");
}

TEST(HandleAccess, PositioningOnABadHandleEndsTheProgram) {
  AccessFixture f;
  std::uint8_t buffer[4] = {};
  try {
    // The cast drops a result marked nodiscard; the throw must come before FAIL is reached.
    static_cast<void>(f.access.ReadAt(977, buffer, 0, 4));
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  EXPECT_EQ(f.console.screen, "\x07! 05 Jan 94 14:03:09 ERROR: Moving Pointer (Handle # 977)\r\n");
}

TEST(HandleAccess, AWriteErrorEndsTheProgram) {
  AccessFixture f;
  // This device opens normally but refuses every write for lack of space.
  const int h = ::open("/dev/full", O_RDWR);
  ASSERT_GE(h, 0);
  const std::uint8_t out[1] = {'x'};
  EXPECT_THROW(f.access.WriteAt(h, out, 0, 1), ProgramExit);
  EXPECT_EQ(f.console.screen,
            "\r\n\x07! 05 Jan 94 14:03:09 ERROR: Writing to file. (Handle # " + std::to_string(h) + ")\r\n");
  ::close(h);
}

}  // namespace
}  // namespace horasafe
