// HoraSafe --check as the sysop runs it, in a board's folder: every line
// the door reads otherwise than it looks is reported with its number, the
// files the settings name are looked at, nothing is made or changed, and
// the exit status says whether anything was found.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::ScratchDir;

testing::ProgramResult Check(const ScratchDir& dir, const std::vector<std::string>& args) {
  testing::ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.args = args;
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  testing::ProgramResult r = RunProgram(run);
  if (r.timed_out) ADD_FAILURE() << "the check did not end";
  return r;
}

// Every name in the folder and below it, with its size and time stamp.
std::set<std::string> Contents(const ScratchDir& dir) {
  std::set<std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    std::ostringstream one;
    one << entry.path().string() << " " << (entry.is_regular_file() ? entry.file_size() : 0) << " "
        << entry.last_write_time().time_since_epoch().count();
    contents.insert(one.str());
  }
  return contents;
}

TEST(ConfigCheck, EachBrokenLineIsReportedWithItsNumber) {
  ScratchDir dir;
  const std::string long_name(70, 'L');
  dir.Write("BOARD.CFG",
            "% the board's configuration\r\n"
            "TRANSFER_OK\r\n"
            "NEWACOUNT 10\r\n"
            "NEWACCOUNT\t10\r\n"
            "DEPOSIT_ONLY 15:00 03:00\r\n"
            "NORMAL 60 120\r\n"
            "NORMAL 90 200\r\n"
            "INACTIVITY 2m\r\n"
            "HORALOG " +
                long_name +
                "\r\n"
                "HELP_FILE NOHELP.HLP\r\n"
                "BANK_FILE NOFOLDER/HORASAFE.DAT\r\n"
                "ALIAS_NAME YES\r\n"
                "PORT\r\n"
                "USER_FILE MAX\r\n"
                "  %REMOVE_HIDDEN_STATUS\r\n");
  std::filesystem::create_directory(dir.path() / "max");
  const auto before = Contents(dir);
  const testing::ProgramResult r = Check(dir, {"--check", "/CBOARD.CFG"});
  const std::string at = dir.path().string() + "/";
  const std::string cut_name(63, 'L');
  // One report a line, the lines' own reports first, then the files'.
  std::string expected =
      "BOARD.CFG:2: unknown keyword TRANSFER_OK: the door ignores this line; did you mean TRANSFER-OK?\n";
  expected += "BOARD.CFG:3: unknown keyword NEWACOUNT: the door ignores this line; did you mean NEWACCOUNT?\n";
  expected +=
      "BOARD.CFG:4: a tab at column 11: tabs do not separate words, the door reads `NEWACCOUNT<TAB>10' as one word\n";
  expected += "BOARD.CFG:4: unknown keyword NEWACCOUNT<TAB>10: the door ignores this line\n";
  expected +=
      "BOARD.CFG:5: the window from 15:00 to 03:00 crosses midnight: the door never takes only deposits in it, and "
      "reads 15:00 only as the time of an event\n";
  expected += "BOARD.CFG:7: NORMAL given twice (before on line 6): the later line wins\n";
  expected += "BOARD.CFG:8: `2M' is not a number: the door waits 60 seconds\n";
  expected += "BOARD.CFG:9: the log file name has 70 characters: the door keeps the first 63, `" + cut_name + "'\n";
  expected += "BOARD.CFG:12: ALIAS_NAME takes no argument: the door ignores `YES'\n";
  expected += "BOARD.CFG:13: PORT without its port number: the setting stays 1\n";
  expected +=
      "BOARD.CFG:15: a comment's \"%\" must stand in column 1: the door reads `%REMOVE_HIDDEN_STATUS' as a keyword and "
      "ignores this line\n";
  expected += "BOARD.CFG:11: bank data file `NOFOLDER/HORASAFE.DAT' (" + at +
              "NOFOLDER/HORASAFE.DAT) does not exist, and its folder " + at +
              "NOFOLDER cannot be found: no such file or directory: the door cannot keep the accounts\n";
  expected += "BOARD.CFG:14: last-user file `MAX' (" + at +
              "max) cannot be opened: is a folder: the door cannot read the caller's record and ends\n";
  expected += "BOARD.CFG:9: note: log file `" + cut_name + "' (" + at + cut_name +
              ") does not exist yet: the door creates it\n";
  expected += "BOARD.CFG:10: help file `NOHELP.HLP' (" + at +
              "NOHELP.HLP) cannot be opened: no such file or directory: the door offers no help\n";
  expected += "BOARD.CFG: 14 problems, 1 note\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Contents(dir), before);  // nothing made, written or touched
}

// Without /C the default name is checked; a file that is not there is a
// problem (the door would run on its built-in values), and so is an option
// the check does not take.
TEST(ConfigCheck, TheDefaultNameAndOptionsItDoesNotTake) {
  ScratchDir dir;
  testing::ProgramResult r = Check(dir, {"--check"});
  const std::string here = dir.path().string() + "/";
  std::string expected = "Horasafe.Cfg: cannot be opened: no such file or directory (" + here +
                         "Horasafe.Cfg): the door runs on its built-in values\n";
  expected += "Horasafe.Cfg: note: bank data file `Horasafe.Dat' (" + here +
              "Horasafe.Dat) does not exist yet: the door creates it\n";
  expected += "Horasafe.Cfg: note: last-user file `Lastuser.Bbs' (" + here +
              "Lastuser.Bbs) does not exist now: the host writes it before it starts the door\n";
  expected += "Horasafe.Cfg: 1 problem, 2 notes\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.exit_code, 1);

  // A folder under the name stands but cannot be read: the door would end
  // there, and the check says so.
  std::filesystem::create_directory(dir.path() / "Horasafe.Cfg");
  r = Check(dir, {"--check"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Horasafe.Cfg: cannot be opened: is a folder (" + here +
                                                       "Horasafe.Cfg): the door ends there with exit code 1\n");
  EXPECT_EQ(r.exit_code, 1);
  std::filesystem::remove(dir.path() / "Horasafe.Cfg");

  // The default name matches whatever the case of the file on disk; the
  // files there are used as the door uses them.
  dir.Write("HORASAFE.CFG", "TRANSFER-OK\r\n");
  dir.Write("HORASAFE.DAT", std::string(64, '\0'));
  dir.Write("LASTUSER.BBS", std::string(180, '\0'));
  r = Check(dir, {"--check"});
  EXPECT_EQ(r.out, "Horasafe.Cfg: clean\n");
  EXPECT_EQ(r.exit_code, 0);

  r = Check(dir, {"--check", "/T2"});
  EXPECT_EQ(r.out, "Horasafe.Cfg: option `/T2' is not taken with --check: only /C<file> is\nHorasafe.Cfg: 1 problem\n");
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace horasafe
