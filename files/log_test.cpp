#include "files/log.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::FakeClock;
using testing::ScratchDir;

// The order of the members matters: timing is built from clock, and log keeps a reference to
// timing, so both must exist before log and outlive it.
struct LogFixture {
  explicit LogFixture(std::string path) : file(std::move(path)) {}
  FakeClock clock{LocalTime{2026, 1, 5, 14, 3, 9}};
  Timing timing{clock};
  std::string file;
  Log log{timing};
};

TEST(Log, LinesInTheHostsStyle) {
  ScratchDir dir;
  // Existing content under a lower-case name: opening BANK.LOG must find this file and add after
  // the old line.
  dir.Write("bank.log", "old line\r\n");
  LogFixture f(dir / "BANK.LOG");
  f.log.OpenLog(f.file);
  f.log.WriteLogLine('!', "BNK  John Smith - Lost Carrier in HoraSafe v2.14.");
  // The three pieces must come out as one line with one mark and one stamp, taken when the line
  // begins.
  f.log.BeginLine('+', "BNK  OnToday = 5");
  f.log.ContinueLine(", Online = 2");
  f.log.EndLine(", Balance = 10.");
  f.log.CloseLog();
  EXPECT_EQ(dir.Read("bank.log"),
            "old line\r\n"
            "! 05 Jan 14:03:09 BNK  John Smith - Lost Carrier in HoraSafe v2.14.\r\n"
            "+ 05 Jan 14:03:09 BNK  OnToday = 5, Online = 2, Balance = 10.\r\n"
            "\r\n");
}

// A holder's name comes from the bank data file or the host's record: an
// escape sequence in it reaches the log as '?', whichever way the line is made.
TEST(Log, ControlCharactersInTheTextsAreWrittenAsQuestionMarks) {
  ScratchDir dir;
  LogFixture f(dir / "BANK.LOG");
  f.log.OpenLog(f.file);
  f.log.WriteLogLine('+', "BNK  Ann\x1b]0;x\x07 - Leaves the HoraSafe v2.14.");
  f.log.BeginLine('+', "BNK  \x1b[2J");
  // CR, LF and DEL become three question marks. With the ESC that starts the next piece they make
  // the four in a row expected below, and the line is not broken in two.
  f.log.ContinueLine("\r\n\x7f");
  f.log.EndLine("\x1b[31m.");
  f.log.CloseLog();
  EXPECT_EQ(dir.Read("BANK.LOG"),
            "+ 05 Jan 14:03:09 BNK  Ann?]0;x? - Leaves the HoraSafe v2.14.\r\n"
            "+ 05 Jan 14:03:09 BNK  ?[2J????[31m.\r\n"
            "\r\n");
}

TEST(Log, AnOpenLineIsEndedBeforeAnotherLine) {
  ScratchDir dir;
  LogFixture f(dir / "bank.log");
  f.log.OpenLog(f.file);
  f.log.BeginLine('+', "BNK  OnToday = 5");
  // EndLine is never called for the line above, so this call has to end it first.
  f.log.WriteLogLine('!', "BNK  X");
  f.log.CloseLog();
  EXPECT_EQ(dir.Read("bank.log"), "+ 05 Jan 14:03:09 BNK  OnToday = 5\r\n! 05 Jan 14:03:09 BNK  X\r\n\r\n");
}

// A report's line beside the entry's figures, which are made in pieces: it
// waits for them to end, keeping the stamp of its own moment, and goes in
// the same write; with no line being made it goes in at once.
TEST(Log, ASideLineLeavesALineInPiecesWhole) {
  ScratchDir dir;
  LogFixture f(dir / "bank.log");
  f.log.OpenLog(f.file);
  f.log.WriteSideLine('!', "BNK  First");
  EXPECT_EQ(dir.Read("bank.log"), "! 05 Jan 14:03:09 BNK  First\r\n");
  f.log.BeginLine('+', "BNK  OnToday = 5");
  f.clock.SetTime(14, 3, 10);
  f.log.WriteSideLine('!', "BNK  Creating \x1b[2JHorasafe.Dat");
  f.log.ContinueLine(", Online = 2");
  EXPECT_EQ(dir.Read("bank.log"), "! 05 Jan 14:03:09 BNK  First\r\n");
  f.log.EndLine(".");
  f.log.WriteLogLine('+', "BNK  Next");
  EXPECT_EQ(dir.Read("bank.log"),
            "! 05 Jan 14:03:09 BNK  First\r\n"
            "+ 05 Jan 14:03:09 BNK  OnToday = 5, Online = 2.\r\n"
            "! 05 Jan 14:03:10 BNK  Creating ?[2JHorasafe.Dat\r\n"
            "+ 05 Jan 14:03:10 BNK  Next\r\n");
}

// A line in pieces that never ends is written as it stands at the end of
// the log, and the lines that waited for it after it.
TEST(Log, SideLinesThatWaitAreWrittenAtTheEnd) {
  const struct {
    const char* name;
    void (*end)(Log&);
  } ends[] = {
      {"CloseLog", [](Log& log) { log.CloseLog(); }},
      {"run-time error", [](Log& log) { LogRunTimeError(log, "Runtime error 101: x"); }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    ScratchDir dir;
    LogFixture f(dir / "bank.log");
    f.log.OpenLog(f.file);
    f.log.BeginLine('+', "BNK  OnToday = 5");
    f.log.WriteSideLine('!', "BNK  A");
    f.log.WriteSideLine('!', "BNK  B");
    e.end(f.log);
    const std::string log = dir.Read("bank.log");
    const std::string first =
        "+ 05 Jan 14:03:09 BNK  OnToday = 5\r\n! 05 Jan 14:03:09 BNK  A\r\n! 05 Jan 14:03:09 BNK  B\r\n";
    EXPECT_EQ(log.substr(0, first.size()), first) << log;
  }
  ScratchDir dir;
  {
    LogFixture f(dir / "bank.log");
    f.log.OpenLog(f.file);
    f.log.BeginLine('+', "BNK  OnToday = 5");
    f.log.WriteSideLine('!', "BNK  A");
  }
  EXPECT_EQ(dir.Read("bank.log"), "+ 05 Jan 14:03:09 BNK  OnToday = 5\r\n! 05 Jan 14:03:09 BNK  A\r\n");
}

TEST(Log, SeparatorUnlessTheHostsOwnLog) {
  const struct {
    const char* name;
    bool separator;
  } cases[] = {
      {"MAX.LOG", false},
      {"HORALOG.LOG", true},
      {"BANK.LOG", true},
      {"maxlog.txt", false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // Creates the folder MAX, so that a check of the whole path instead of the base name would
    // wrongly take BANK.LOG for the host's log.
    dir.Write("MAX/x", "");
    // Both kinds of separator must lead to the same file and the same base name.
    for (const char* folder : {"\\MAX\\", "/MAX/"}) {
      LogFixture f(dir.path().string() + folder + c.name);
      f.log.OpenLog(f.file);
      f.log.CloseLog();
      EXPECT_EQ(dir.Read(std::string("MAX/") + c.name), c.separator ? "\r\n" : "") << folder << c.name;
      // Without this the second round would append to the first round's file and find two
      // separators instead of one.
      std::filesystem::remove(dir / (std::string("MAX/") + c.name));
    }
  }
}

TEST(Log, NulAndAMissingFolder) {
  ScratchDir dir;
  LogFixture nul("nul");
  nul.log.OpenLog(nul.file);
  EXPECT_TRUE(nul.log.enabled());
  nul.log.WriteLogLine('+', "BNK  stored nowhere");

  LogFixture missing(dir / "NOWHERE/BANK.LOG");
  missing.log.OpenLog(missing.file);
  EXPECT_FALSE(missing.log.enabled());
  EXPECT_EQ(missing.log.OpenError(), ENOENT);  // for the report of why
  EXPECT_EQ(nul.log.OpenError(), 0);
  missing.log.WriteLogLine('+', "BNK  never written");
  EXPECT_FALSE(dir.Exists("NOWHERE"));
}

TEST(Terminate, AbnormalLineOnlyForNonZeroCodes) {
  for (int code : {0, 1}) {
    ScratchDir dir;
    LogFixture f(dir / "bank.log");
    f.log.OpenLog(f.file);
    try {
      Terminate(f.log, code);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code(), code);
    }
    // The separator comes with both codes, because EndLog closes the log either way; code 1 only
    // puts its line before it.
    EXPECT_EQ(dir.Read("bank.log"),
              code == 0 ? "\r\n" : "! 05 Jan 14:03:09 BNK  HoraSafe Abnormal Termination.\r\n\r\n");
  }
}

// A run-time error ends a line begun in pieces as it stands, then takes
// its own line and the abnormal end; a log that is off takes nothing.
TEST(LogRunTimeError, EndsTheOpenLineThenTheErrorsLine) {
  // In the second round the log was never opened: the pieces are ignored, and LogRunTimeError must
  // not create the file.
  for (const bool opened : {true, false}) {
    ScratchDir dir;
    LogFixture f(dir / "bank.log");
    if (opened) f.log.OpenLog(f.file);
    f.log.BeginLine('+', "BNK  OnToday = 20, Remains = 45");
    f.log.ContinueLine(", Online = 0");
    // The open line was never ended, so it has to come out before this report. The full stop at
    // the end of the error's line is added by LogRunTimeError, not given here.
    LogRunTimeError(f.log, "Runtime error 101: bank data file \x1b[2JHoraSafe.Dat: cannot write record 3");
    if (!opened) {
      EXPECT_FALSE(dir.Exists("bank.log"));
      continue;
    }
    EXPECT_EQ(dir.Read("bank.log"),
              "+ 05 Jan 14:03:09 BNK  OnToday = 20, Remains = 45, Online = 0\r\n"
              "! 05 Jan 14:03:09 BNK  Runtime error 101: bank data file ?[2JHoraSafe.Dat: cannot write record 3.\r\n"
              "! 05 Jan 14:03:09 BNK  HoraSafe Abnormal Termination.\r\n"
              "\r\n");
  }
}

// The error may be the log's own write: nothing more is tried on it.
TEST(LogRunTimeError, NothingMoreToALogThatFailed) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string full = "/dev/full";
  FakeClock clock{LocalTime{2026, 1, 5, 14, 3, 9}};
  Timing timing{clock};
  Log log{timing};
  log.OpenLog(full);
  ASSERT_TRUE(log.Writable());
  // The device opens but takes no bytes, so the first write throws and marks the log as failed.
  EXPECT_THROW(log.WriteLogLine('+', "BNK  a line the disk has no room for"), ProgramExit);
  EXPECT_FALSE(log.Writable());
  // The log is still enabled, so it is the Writable check that keeps this from throwing a second
  // time.
  EXPECT_NO_THROW(LogRunTimeError(log, "Runtime error 101: writing to /dev/full: No space left on device"));
}

TEST(Terminate, WithTheLogOffOnlyEnds) {
  ScratchDir dir;
  LogFixture f(dir / "bank.log");
  // EndLog returns at once for a log that is off, yet the exit code must still be thrown.
  EXPECT_THROW(Terminate(f.log, 1), ProgramExit);
  EXPECT_FALSE(dir.Exists("bank.log"));
}

}  // namespace
}  // namespace horasafe
