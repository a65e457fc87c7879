/*
 * Checks the file access wrapper through what it leaves behind: the text on the captured screen,
 * the bytes in a scratch file, and the ProgramExit it throws. The fixture's clock is fixed, so the
 * stamp in each expected line is constant. Failures are provoked with a missing file, with
 * descriptor 977, which is assumed not to be open, and with /dev/full. The last test replaces the
 * screen with a recorder to see which reports are flagged as logged by their callers.
 */
#include "files/handle_access.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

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

// Nothing is created in the scratch directory, so the open fails. Proper case also raises the
// letter after the dot: "LASTUS01.BBS" becomes "Lastus01.Bbs".
TEST(HandleAccess, OpenFailureReportsTheNameInProperCase) {
  ScratchDir dir;
  AccessFixture f;
  EXPECT_FALSE(f.access.OpenHandle("LASTUS01.BBS"));
  EXPECT_EQ(f.console.screen, "\x07! 05 Jan 94 14:03:09 ERROR: Opening File ` Lastus01.Bbs'.\r\n");
}

// The file is made as "f.bin" and opened as "F.BIN", so the open must also find a name that
// differs in letter case.
TEST(HandleAccess, ReadsAndWritesAtPositions) {
  ScratchDir dir;
  dir.Write("f.bin", "0123456789");
  AccessFixture f;
  UniqueFd h = f.access.OpenHandle(dir / "F.BIN");
  ASSERT_TRUE(h);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(f.access.ReadAt(h.get(), buffer, 3, 4), ReadResult::Complete);
  EXPECT_EQ(std::string(buffer, buffer + 4), "3456");
  // Bytes 8 to 11 are asked of a 10-byte file; only two exist, so the read is Short.
  EXPECT_EQ(f.access.ReadAt(h.get(), buffer, 8, 4), ReadResult::Short);
  EXPECT_EQ(f.access.ReadAt(h.get(), buffer, 50, 4), ReadResult::Short);  // beyond the end
  const std::uint8_t out[2] = {'A', 'B'};
  // Two bytes at position 2 replace "23" and leave the length alone, giving "01AB456789".
  f.access.WriteAt(h.get(), out, 2, 2);
  f.access.CloseHandle(std::move(h));
  EXPECT_EQ(dir.Read("f.bin"), "01AB456789");
  EXPECT_EQ(f.console.screen, "");
}

TEST(HandleAccess, CloseOfABadHandleIsReportedAndTheProgramGoesOn) {
  AccessFixture f;
  // The system refuses to close a descriptor that is not open. Reaching the next line shows that
  // no exception came out.
  f.access.CloseHandle(UniqueFd(977));
  EXPECT_EQ(f.console.screen, "\x07! 05 Jan 94 14:03:09 ERROR: Closing file (Handle # 977)\r\n");
}

TEST(HandleAccess, PositioningOnABadHandleEndsTheProgram) {
  AccessFixture f;
  std::uint8_t buffer[4] = {};
  // Caught by hand rather than with EXPECT_THROW, because the exit code inside the exception is
  // checked too. FAIL is reached only if ReadAt returns.
  try {
    static_cast<void>(f.access.ReadAt(977, buffer, 0, 4));
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  EXPECT_EQ(f.console.screen, "\x07! 05 Jan 94 14:03:09 ERROR: Moving Pointer (Handle # 977)\r\n");
}

TEST(HandleAccess, AWriteErrorEndsTheProgram) {
  AccessFixture f;
  // On Linux /dev/full can be opened and positioned, but each write to it fails for lack of space,
  // so the write branch is taken and not the positioning one. Its report begins with an extra line
  // end.
  const int h = ::open("/dev/full", O_RDWR);
  ASSERT_GE(h, 0);
  const std::uint8_t out[1] = {'x'};
  EXPECT_THROW(f.access.WriteAt(h, out, 0, 1), ProgramExit);
  EXPECT_EQ(f.console.screen,
            "\r\n\x07! 05 Jan 94 14:03:09 ERROR: Writing to file. (Handle # " + std::to_string(h) + ")\r\n");
  ::close(h);
}

// The reports whose failures their callers log (an open failure, a record
// cut short, a node in use), and those that are the only record of what
// happened: where the reports go to the log, only the second kind does.
TEST(HandleAccess, WhichReportsTheirCallersLog) {
  // Keeps the reports in the order they arrive. The suffix " (logged)" marks Logged::ByTheEvent; a
  // report without it is Logged::ByTheReport. It follows the text's own CR LF, which is why the
  // expected strings have it after "\r\n".
  struct Recorder : SysopReports {
    void Show(std::string_view screen, Logged logged) override {
      reports.push_back("show " + std::string(screen) + (logged == Logged::ByTheEvent ? " (logged)" : ""));
    }
    void Tell(std::string_view text, Logged logged) override {
      reports.push_back("tell " + std::string(text) + (logged == Logged::ByTheEvent ? " (logged)" : ""));
    }
    std::vector<std::string> reports;
  };
  // Opened before the table, since the write case captures the number and also expects it in its
  // text.
  const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::string stamp = "\x07! 05 Jan 94 14:03:09";
  const struct {
    const char* name;
    std::function<void(HandleAccess&)> act;
    std::vector<std::string> reports;
  } cases[] = {
      {"open",
       [](HandleAccess& a) { EXPECT_FALSE(a.OpenHandle("/no/such/LASTUS01.BBS")); },
       {"show " + stamp + " ERROR: Opening File ` /No/Such/Lastus01.Bbs'.\r\n (logged)",
        "tell `/no/such/LASTUS01.BBS' cannot be opened: no such file or directory (logged)"}},
      {"cut short",
       [](HandleAccess& a) { a.ReportRecordCutShort("LASTUS01.BBS"); },
       {"show " + stamp + " ERROR: Record cut short in ` Lastus01.Bbs'.\r\n (logged)"}},
      {"node in use",
       [](HandleAccess& a) { a.ReportNodeInUse("LASTUS01.BBS"); },
       {"show " + stamp + " ERROR: ` Lastus01.Bbs' is in use by another door on this node.\r\n (logged)"}},
      {"close",
       [](HandleAccess& a) { a.CloseHandle(UniqueFd(977)); },
       {"show " + stamp + " ERROR: Closing file (Handle # 977)\r\n"}},
      {"seek",
       [](HandleAccess& a) {
         std::uint8_t buffer[4] = {};
         // The exception must be caught inside the case; otherwise it would leave the loop before
         // the recorded reports are compared.
         EXPECT_THROW(static_cast<void>(a.ReadAt(977, buffer, 0, 4)), ProgramExit);
       },
       {"show " + stamp + " ERROR: Moving Pointer (Handle # 977)\r\n"}},
      {"write",
       [full](HandleAccess& a) {
         const std::uint8_t out[1] = {'x'};
         EXPECT_THROW(a.WriteAt(full, out, 0, 1), ProgramExit);
       },
       {"show \r\n", "show " + stamp + " ERROR: Writing to file. (Handle # " + std::to_string(full) + ")\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccessFixture f;
    Recorder recorder;
    // Built on the recorder instead of a console. It holds references to the recorder and the
    // fixture's members, so both are declared before it and outlive it.
    HandleAccess access(recorder, f.timing, f.log, f.beep);
    c.act(access);
    EXPECT_EQ(recorder.reports, c.reports);
  }
  ::close(full);
}

}  // namespace
}  // namespace horasafe
