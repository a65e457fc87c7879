// The door as the host and the sysop start it: build/HoraSafe in a scratch
// folder with real files.
#include <utime.h>

#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/terminal_session.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::I16At;
using testing::RunProgram;
using testing::ScratchDir;
using testing::UserBytes;

// The sysop at the local console: COM1 names no line, so there is no carrier
// whatever serial ports the test machine has. The keys come from a file.
testing::ProgramResult Door(const ScratchDir& dir, const std::vector<std::string>& args,
                            const std::string& keys = "Q\r") {
  // The keys go into the scratch folder itself, since the child reads them from there as its
  // standard input. The default, Q and Enter, quits at the first menu, so a test that gets that
  // far ends without waiting.
  dir.Write(".keys", keys);
  testing::ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.args = args;
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  run.stdin_path = dir / ".keys";
  testing::ProgramResult r = RunProgram(run);
  // A timeout marks the test as failed but still returns the result, so the caller's own checks go
  // on and show what was written until then.
  if (r.timed_out) ADD_FAILURE() << "the door did not end";
  return r;
}

// The last line has no line end, and the title line is left out: the error tests look for this
// text after a bare CR LF, while the help tests put the title in front.
const std::string kUsageBody =
    " Usage:  HoraSafe /C<filename> /T<#> /P<#> /NL /E /L<filename> /D# ?\r\n"
    "\r\n"
    " /C<filename>       - name of configuration file to use. HORASAFE.CFG\r\n"
    " /T<#>              - Maximus task number to use.  /t2 = LASTUS02.BBS\r\n"
    " /P<#>              - COMM port to use (COM1 = /p1, COM2 = /p2, etc)\r\n"
    " /NL                - turns off any LOGFILE options found in .CFG\r\n"
    " /E                 - start up in LOCAL BANK MANAGER (editor) mode.\r\n"
    " /L<filename>       - `filename' overrides .CFG HoraLog option. must\r\n"
    "                    - come before any /D# parameter.\r\n"
    " /D#                - Purge Accounts older than # days. Return to DOS.\r\n"
    " ?                  - shows this brief help screen.\r\n"
    "\r\n"
    " You can call up HoraSafe from your MENUS.CTL by adding:\r\n"
    "\r\n"
    " ReRead Xtern_Run C:\\Max\\HoraSafe.Exe <options>   Normal \"$)Time Bank\"\r\n"
    "\r\n"
    " You can also call HoraSafe up from a BBS file like this:\r\n"
    "\r\n"
    " [Xtern_Run]@C:\\Max\\HoraSafe.Exe <options>\r\n"
    "\r\n"
    "            ^ Tells Maximus to re-read the LASTUS??.BBS upon reloading.\r\n"
    "\r\n"
    " NOTE: This program will not work as an External Error Level Exit.";

TEST(DoorProgram, UsageScreenByteForByte) {
  ScratchDir dir;
  const auto r = Door(dir, {"?"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\r\n HoraSafe  v2.14\r\n\r\n" + kUsageBody);
}

// On a terminal the usage screen's last line ends, so that the shell's
// prompt stands below it.
TEST(DoorProgram, UsageScreenOnATerminalEndsItsLastLine) {
  ScratchDir dir;
  // This runs in a terminal session instead of through Door, because the door ends the last line
  // differently there: Door's captured output must stop right after the final full stop.
  testing::TerminalSession terminal(BuildDir() + "/HoraSafe", {"?"}, dir.path().string(), {"HORASAFE_COM1=none"});
  EXPECT_EQ(terminal.Wait(std::chrono::seconds(10)), 0);
  const std::string& screen = terminal.screen();
  const std::string last_line = "will not work as an External Error Level Exit.";
  const std::size_t last = screen.rfind(last_line);
  ASSERT_NE(last, std::string::npos) << screen;
  const std::string after = screen.substr(last + last_line.size());
  // Only CR and LF may follow, and LF must come last. The number of CRs is left open, since a
  // terminal may add one of its own before an LF.
  EXPECT_TRUE(!after.empty() && after.back() == '\n' && after.find_first_not_of("\r\n") == std::string::npos) << after;
}

TEST(DoorProgram, HelpIsTheUsageScreenAndVersionOneLine) {
  ScratchDir dir;
  const auto help = Door(dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, "\r\n HoraSafe  v2.14\r\n\r\n" + kUsageBody);
  const auto version = Door(dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version line ends in a bare LF, unlike the CR LF of the usage screen.
  EXPECT_EQ(version.out, "HoraSafe v2.14\n");
}

TEST(DoorProgram, InvalidTaskNumberWithALog) {
  ScratchDir dir;
  const auto r = Door(dir, {"/LHORA.LOG", "/T300"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\r\n" + kUsageBody), std::string::npos);
  const std::string log = dir.Read("HORA.LOG");
  // The search starts after the entry's date and time, which change with each run. The closing "!
  // " is the start of the next entry, so the two must follow each other directly.
  EXPECT_NE(log.find(" BNK  Task #300 is invalid. Maximus uses 0 to 255.\r\n! "), std::string::npos) << log;
  EXPECT_NE(log.find(" BNK  HoraSafe Abnormal Termination.\r\n\r\n"), std::string::npos) << log;
}

TEST(DoorProgram, MissingLastUserFile) {
  ScratchDir dir;
  const auto r = Door(dir, {"/T2", "/LHORA.LOG"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(" Can't Open `Horasafe.Cfg' using hardcoded default values ?\r\n\r\n"), std::string::npos);
  EXPECT_NE(r.out.find(" ERROR: Opening File ` Lastus02.Bbs'.\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("\r\n" + kUsageBody), std::string::npos);
  const std::string log = dir.Read("HORA.LOG");
  EXPECT_NE(log.find(" BNK  Can't find `Lastus02.Bbs'.\r\n! "), std::string::npos) << log;
  // The expected ending is exactly 40 bytes, the blank line included, so nothing may be logged
  // after it. A log shorter than that makes substr throw, which also fails the test.
  EXPECT_EQ(log.substr(log.size() - 40), " BNK  HoraSafe Abnormal Termination.\r\n\r\n");
}

TEST(DoorProgram, ReadsTheCallersRecordAndLogsTheEntry) {
  ScratchDir dir;
  const std::string record = UserBytes().Name("John Smith").TimeRemaining(45).TimeOnToday(20).str();
  dir.Write("LASTUS02.BBS", record);
  // The lower-case /t2 must select the same LASTUS02.BBS as /T2 does.
  const auto r = Door(dir, {"/t2", "/LHORA.LOG"});
  const std::string log = dir.Read("HORA.LOG");
  EXPECT_NE(log.find(" BNK  John Smith - Enters the HoraSafe v2.14.\r\n+ "), std::string::npos) << log;
  // A new account, and a quit at the menu that writes nothing back.
  EXPECT_NE(log.find(" BNK  OnToday = 20, Remains = 45, Online = 0.\r\n"), std::string::npos) << log;
  EXPECT_EQ(r.exit_code, 0);
  // There is no ACTIVE02.BBS here, so Online is 0 and the record must come back byte for byte.
  EXPECT_EQ(dir.Read("LASTUS02.BBS"), record);
}

}  // namespace
}  // namespace horasafe

namespace horasafe {
namespace {

// The host's files in a MAX folder, named by the configuration.
TEST(DoorProgram, CorrectsTheTimeOnTodayFromTheActivityFile) {
  // The configuration uses backslashes and lower-case names, while the files on disk are in upper
  // case under MAX/. The door has to find them all the same, and /T2 turns lastuser.bbs into
  // LASTUS02.BBS in that folder.
  ScratchDir dir;
  dir.Write("HORASAFE.CFG", "USER_FILE max\\lastuser.bbs\r\nHORALOG max\\max.log\r\n");
  const std::string record = UserBytes(240).Name("John Smith").TimeRemaining(45).TimeOnToday(50).str();
  dir.Write("MAX/LASTUS02.BBS", record);
  // The file is empty, so its time stamp is all it can tell the door.
  dir.Write("MAX/ACTIVE02.BBS", "");
  // The call began about ten minutes ago.
  const std::string activity = dir / "MAX/ACTIVE02.BBS";
  // 605 seconds back is five seconds past ten whole minutes.
  const time_t began = time(nullptr) - time_t{10} * 60 - 5;
  const utimbuf stamp{began, began};
  // Without the old stamp the file would look new and the minutes checked below would mean
  // nothing, so the test stops here.
  ASSERT_EQ(utime(activity.c_str(), &stamp), 0);

  const auto r = Door(dir, {"/T2"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string on_disk = dir.Read("MAX/LASTUS02.BBS");
  // The size must hold before the offsets below are used: a record shorter than 164 bytes would
  // make substr throw.
  ASSERT_EQ(on_disk.size(), 240u);
  // The 16-bit time on today lies at byte 162. It was 50, so 40 on disk means that 10 minutes were
  // taken off.
  const int minutes = 50 - I16At(on_disk, 162);
  EXPECT_TRUE(minutes == 10 || minutes == 11) << minutes;
  // Together with the next check this leaves only bytes 162 and 163 free to change.
  EXPECT_EQ(on_disk.substr(0, 162), record.substr(0, 162));
  EXPECT_EQ(on_disk.substr(164), record.substr(164));
  const std::string log = dir.Read("MAX/MAX.LOG");
  // The log must name the same number of minutes as was taken off the record, whether 10 or 11.
  EXPECT_NE(log.find(", Online = " + std::to_string(minutes) + ".\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(log.find("\r\n\r\n"), std::string::npos);  // the host's own log gets no separator
}

}  // namespace
}  // namespace horasafe
