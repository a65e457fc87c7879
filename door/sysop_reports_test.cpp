#include "door/sysop_reports.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/capture_console.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::LogLines;
using testing::ScratchDir;

// Report lines as a sink took them: the text, and "(end)" before the end's.
struct RecordingSink : ReportSink {
  void Put(std::string_view text, ReportForm form) override {
    lines.push_back((form == ReportForm::End ? "(end) " : "") + std::string(text));
  }
  std::vector<std::string> lines;
};

struct ReportsFixture {
  explicit ReportsFixture(ReportSeats at) : seats(at) {}
  FakeClock clock{LocalTime{2026, 1, 5, 14, 3, 9}};
  Timing timing{clock};
  Log log{timing};
  CaptureConsole screen;
  RecordingSink standard_error;
  RecordingSink system_log;
  ReportSeats seats;
  DoorReports reports{screen, log, standard_error, system_log, [this] { return seats; }};
};

// The reports of a run, each kind once: screen reports and told ones, of
// events that log themselves or not, the end's.
constexpr char kConfigScreen[] = "\r\n\x07 Can't Open `Horasafe.Cfg' using hardcoded default values ?\r\n\r\n";
constexpr char kCreatingScreen[] = " Creating \x1b[1;33mHorasafe.Dat\n\r";
constexpr char kFossilScreen[] = " It seems a fossil isn't loaded.. Aborting operations..\r\n";
void MakeTheReports(DoorReports& reports) {
  reports.Show(kConfigScreen, Logged::ByTheReport);
  reports.Show(kCreatingScreen, Logged::ByTheReport);
  reports.Show(kFossilScreen, Logged::ByTheEvent);
  reports.Tell("unknown option `/X' ignored", Logged::ByTheReport);
  reports.Tell("`Lastuser.Bbs' cannot be opened: no such file or directory", Logged::ByTheEvent);
  reports.TellTheEnd("Runtime error 101: bank data file Horasafe.Dat: cannot write record 3", Logged::ByTheEvent);
  reports.TellTheEnd("bank data file Horasafe.Dat: cannot be locked: x", Logged::ByTheReport);
}

const std::vector<std::string> kScreenLines = {
    "Can't Open `Horasafe.Cfg' using hardcoded default values ?",
    "Creating Horasafe.Dat",
    "It seems a fossil isn't loaded.. Aborting operations..",
};
const std::vector<std::string> kToldLines = {
    "unknown option `/X' ignored",
    "`Lastuser.Bbs' cannot be opened: no such file or directory",
    "(end) Runtime error 101: bank data file Horasafe.Dat: cannot write record 3",
    "(end) bank data file Horasafe.Dat: cannot be locked: x",
};
const std::vector<std::string> kToldLogLines = {
    "! BNK  unknown option `/X' ignored",
    "! BNK  bank data file Horasafe.Dat: cannot be locked: x",
};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SeatCase {
  const char* name;
  ReportSeats seats;
  bool screen_on_the_console;  // the screen reports stay on the local screen, byte for byte
  std::vector<std::string> standard_error;
  std::vector<std::string> system_log;
  std::vector<std::string> log;
};

// Standard error that is the caller's gets nothing: its reports go to the
// system log, and to the log unless their event logs itself.
TEST(DoorReports, EachReportGoesWhereTheCallerIsNot) {
  const SeatCase cases[] = {
      {"the sysop's console and standard error", {false, false}, true, kToldLines, {}, {}},
      {"stdio, standard error the journal", {true, false}, false, Joined(kScreenLines, kToldLines), {}, {}},
      {"the caller's terminal as all three streams",
       {true, true},
       false,
       {},
       Joined(kScreenLines, kToldLines),
       {"! BNK  Can't Open `Horasafe.Cfg' using hardcoded default values ?", "! BNK  Creating Horasafe.Dat",
        "! BNK  unknown option `/X' ignored", "! BNK  bank data file Horasafe.Dat: cannot be locked: x"}},
      {"a socket line that is standard error, the console the sysop's",
       {false, true},
       true,
       {},
       kToldLines,
       kToldLogLines},
  };
  for (const SeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ReportsFixture f(c.seats);
    f.log.OpenLog(dir / "bank.log");
    MakeTheReports(f.reports);
    f.log.CloseLog();
    EXPECT_EQ(f.screen.screen,
              c.screen_on_the_console ? std::string(kConfigScreen) + kCreatingScreen + kFossilScreen : "");
    EXPECT_EQ(f.standard_error.lines, c.standard_error);
    EXPECT_EQ(f.system_log.lines, c.system_log);
    EXPECT_EQ(LogLines(dir.Read("bank.log")), Joined(c.log, {""}));
  }
}

// Reports before the log is open, or with it off, go to the system log
// alone.
TEST(DoorReports, WithoutALogOnlyTheSystemLog) {
  ReportsFixture f({true, true});
  MakeTheReports(f.reports);
  EXPECT_EQ(f.system_log.lines, Joined(kScreenLines, kToldLines));
  EXPECT_TRUE(f.standard_error.lines.empty());
}

// A log that fails as it takes a report is the log's run-time error, as for
// any of its lines; but as it takes the end's report, the program is ending
// already, and the system log has the report.
TEST(DoorReports, ALogThatFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ReportsFixture f({true, true});
  f.log.OpenLog("/dev/full");
  ASSERT_TRUE(f.log.Writable());
  EXPECT_NO_THROW(f.reports.TellTheEnd("bank data file Horasafe.Dat: cannot be locked: x", Logged::ByTheReport));
  EXPECT_FALSE(f.log.Writable());
  ReportsFixture g({true, true});
  g.log.OpenLog("/dev/full");
  EXPECT_THROW(g.reports.Show(kCreatingScreen, Logged::ByTheReport), ProgramExit);
  EXPECT_EQ(g.system_log.lines, std::vector<std::string>{"Creating Horasafe.Dat"});
}

}  // namespace
}  // namespace horasafe
