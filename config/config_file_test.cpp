#include "config/config_file.hpp"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/unreadable_file.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::ScratchDir;

// Every setting and table entry in one text, so that a comparison also
// catches a line that changes more than it should.
std::string Describe(const Settings& s, const LevelTable& t) {
  std::ostringstream out;
  for (const std::string* c : {&s.Colour1, &s.Colour2, &s.Colour3, &s.Colour4, &s.Colour5, &s.Colour6, &s.Colour7}) {
    out << "colour [" << *c << "]\n";
  }
  out << "Inactivity " << s.Inactivity << "\nTransferOk " << s.TransferOk << "\nBeep [" << s.Beep << "]\nMaxTransfer "
      << int{s.MaxTransfer} << "\nMinSearch " << s.MinSearch << "\nLogEnabled " << s.LogEnabled << "\nLogFile ["
      << s.LogFile << "]\nAliasName " << s.AliasName << "\nVersion201 " << s.Version201 << "\nRemoveHiddenStatus "
      << s.RemoveHiddenStatus << "\nHelpFile [" << s.HelpFile << "]\nStartTimeFileEnabled " << s.StartTimeFileEnabled
      << "\nStartTimeFile [" << s.StartTimeFile << "]\nBankFile [" << s.BankFile << "]\nUserFile [" << s.UserFile
      << "]\nInterest " << s.Interest << "\nDaysOfInterest " << s.DaysOfInterest << "\nNewAccount " << s.NewAccount
      << "\nPort " << s.Port << "\nDepositOnly " << s.DepositOnly << "\nDepositOnlyStart [" << s.DepositOnlyStart
      << "]\nDepositOnlyEnd [" << s.DepositOnlyEnd << "]\nEventMinutes " << s.EventMinutes << "\nEventTime ["
      << s.EventTime << "]\nManagerName [" << s.ManagerName << "]\nConfigMissing " << s.ConfigMissing << "\n";
  for (int i = 0; i < kLevelCount; ++i) {
    out << t.LevelNames[i] << " " << t.DailyLimit[i] << " " << t.AccountLimit[i] << "\n";
  }
  return out.str();
}

// What the reader told a listener: each report as "line: [note] text", and
// the files named as "line: name".
struct Listened : ConfigObserver {
  void Report(const ConfigLineReport& r) override {
    reports.push_back(std::to_string(r.line) + ": " + (r.note ? "note: " : "") + r.text);
    findings.push_back(r.finding);
  }
  void FileNamed(int line, ConfigFileRole, const std::string& name) override {
    files.push_back(std::to_string(line) + ": " + name);
  }
  std::vector<std::string> reports;
  std::vector<ConfigFinding> findings;
  std::vector<std::string> files;
};

class ConfigFileTest : public ::testing::Test {
 protected:
  ConfigFileTest() : clock(LocalTime{1994, 1, 5, 22, 10, 0}) {}

  void Read(const std::string& text, ConfigObserver* observer = nullptr) {
    dir.Write("Horasafe.Cfg", text);
    settings.ConfigFile = dir / "Horasafe.Cfg";
    ReadConfig(settings, levels, clock, console, observer);
  }

  ScratchDir dir;
  FakeClock clock;
  CaptureConsole console;
  Settings settings;
  LevelTable levels;
};

// Each case: the lines of a file and what they change in the defaults.
struct LineCase {
  const char* name;
  std::string text;
  std::function<void(Settings&, LevelTable&)> changes;
};

TEST_F(ConfigFileTest, EveryKeywordSetsItsSetting) {
  const std::string help_file = dir / "help.txt";
  dir.Write("help.txt", "Help\r\n");
  const std::string bright_white = "\x1b[0;1;37;40m";  // attribute 15
  const LineCase cases[] = {
      {"escape sequence keeps its case", "COLOUR7 \x1b[0;1;31;40m\r\n",
       [](Settings& s, LevelTable&) { s.Colour7 = "\x1b[0;1;31;40m"; }},
      {"colour line with leading blanks", "   colour4  \x1b[1;36m  trailing words\n",
       [](Settings& s, LevelTable&) { s.Colour4 = "\x1b[1;36m"; }},
      {"escape sequence cut to 25", "COLOUR1 \x1b[0;1;37;40m\x1b[0;1;37;40m\x1b[5m\n",
       [](Settings& s, LevelTable&) {
         s.Colour1 = std::string("\x1b[0;1;37;40m\x1b[0;1;37;40m\x1b[5m").substr(0, 25);
       }},
      {"attribute 141 is the default attention colour", "COLOUR2 15\nCOLOUR2 141\n", nullptr},
      {"attribute 256 and abc change nothing", "COLOUR2 15\nCOLOUR2 256\nCOLOUR2 abc\nCOLOUR2\n",
       [&](Settings& s, LevelTable&) { s.Colour2 = bright_white; }},
      {"COLOUR1X counts as COLOUR1", "COLOUR1X 14\n", [](Settings& s, LevelTable&) { s.Colour1 = "\x1b[0;1;33;40m"; }},
      {"COLOUR and COLOUR8 set nothing", "COLOUR 14\nCOLOUR8 14\nCOLOUR0 14\n", nullptr},
      {"MONO empties the colours set so far", "COLOUR3 15\nMONOCHROME\nCOLOUR5 15\n",
       [&](Settings& s, LevelTable&) {
         for (std::string* c : s.Colours()) c->clear();
         s.Colour5 = bright_white;
       }},
      {"NOBLINK copies Colour3 as it is then", "COLOUR3 10\nNOBLINK\nCOLOUR3 12\n",
       [](Settings& s, LevelTable&) {
         s.Colour2 = "\x1b[0;1;32;40m";
         s.Colour3 = "\x1b[0;1;31;40m";
       }},
      {"INACTIVITY", "INACTIVITY 90\n", [](Settings& s, LevelTable&) { s.Inactivity = 90; }},
      {"INACTIVITY not a number is 60", "INACTIVITY 90\nINACTIVITY x\n", nullptr},
      {"INACTIVITY cut to 16 bits", "INACTIVITY 70000\n", [](Settings& s, LevelTable&) { s.Inactivity = 4464; }},
      {"a tab does not separate", "INACTIVITY 90\nINACTIVITY\t30\n", nullptr},
      {"flags", "TRANSFER-OK\nNOBEEP\nALIAS_NAME\nREMOVE_HIDDEN_STATUS\nVERSION 2.01\n",
       [](Settings& s, LevelTable&) {
         s.TransferOk = true;
         s.Beep.clear();
         s.AliasName = true;
         s.RemoveHiddenStatus = true;
         s.Version201 = true;
       }},
      {"VERSION other than 2.01", "VERSION 2.00\nVERSION\n", nullptr},
      {"MAXTRANSFER", "MAXTRANSFER 15\n", [](Settings& s, LevelTable&) { s.MaxTransfer = 15; }},
      {"MINSEARCH", "MINSEARCH 3\n", [](Settings& s, LevelTable&) { s.MinSearch = 3; }},
      {"MINSEARCH not a number is 1", "MINSEARCH 3\nMINSEARCH\n", nullptr},
      {"HORALOG in capitals, cut to 63", "HoraLog c:\\log\\" + std::string(70, 'b') + "\n",
       [](Settings& s, LevelTable&) {
         s.LogEnabled = true;
         s.LogFile = ("C:\\LOG\\" + std::string(70, 'B')).substr(0, 63);
       }},
      {"HELP_FILE that can be read", "HELP_FILE " + help_file + "\n",
       [&](Settings& s, LevelTable&) { s.HelpFile = UpperCase(help_file); }},
      {"HELP_FILE that cannot be read", "HELP_FILE " + help_file + "\nHELP_FILE " + (dir / "gone.txt") + "\n", nullptr},
      {"START_TIME_FILE in proper case", "START_TIME_FILE c:\\max\\START.BBS\nSTART_TIME_FILES x\n",
       [](Settings& s, LevelTable&) {
         s.StartTimeFileEnabled = true;
         s.StartTimeFile = "C:\\Max\\Start.Bbs";
       }},
      {"file names", "BANK_FILE c:\\max\\bank.dat\nUSER_FILE c:\\max\\lastuser.bbs\nBANK_FILES x\n",
       [](Settings& s, LevelTable&) {
         s.BankFile = "C:\\MAX\\BANK.DAT";
         s.UserFile = "C:\\MAX\\LASTUSER.BBS";
       }},
      {"numbers", "DAYSOFINTEREST 7\nNEWACCOUNT -30\nPORT 2\nPORT x\nNEWACCOUNTS 5\n",
       [](Settings& s, LevelTable&) {
         s.DaysOfInterest = 7;
         s.NewAccount = -30;
         s.Port = 2;
       }},
      {"privilege lines", "NORMAL 90 120\nNULL 5 6\nSYSOP x 200\nnormalx 1 2\nHIDDEN 7\n",
       [](Settings&, LevelTable& t) {
         t.DailyLimit[4] = 90;
         t.AccountLimit[4] = 120;
         t.DailyLimit[1] = 5;  // the first NULL only
         t.AccountLimit[1] = 6;
         t.AccountLimit[12] = 200;
         t.DailyLimit[13] = 7;
       }},
      {"comment only in column 1",
       "%NOBEEP\n % TRANSFER-OK\n\n   \n\x1a"
       "ALIAS_NAME\n",
       nullptr},
      {"lines end at LF or CR LF, Ctrl-Z ends the file",
       "NOBEEP\r\nTRANSFER-OK\n\x1a"
       "ALIAS_NAME\n",
       [](Settings& s, LevelTable&) {
         s.Beep.clear();
         s.TransferOk = true;
       }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings = Settings{};
    levels = LevelTable{};
    Read(c.text);
    Settings expected_settings;
    LevelTable expected_levels;
    expected_settings.ConfigFile = settings.ConfigFile;
    if (c.changes) c.changes(expected_settings, expected_levels);
    EXPECT_EQ(Describe(settings, levels), Describe(expected_settings, expected_levels));
    // A listener changes nothing in what the lines set.
    const Settings without = settings;
    const LevelTable without_levels = levels;
    settings = Settings{};
    levels = LevelTable{};
    Listened listened;
    Read(c.text, &listened);
    EXPECT_EQ(settings, without);
    EXPECT_EQ(levels, without_levels);
  }
  EXPECT_EQ(console.screen, "");
}

TEST_F(ConfigFileTest, MaxTransferStaysWithinOneHour) {
  const struct {
    const char* argument;
    int minutes;
  } cases[] = {
      {"15", 15}, {"60", 60}, {"75", 60}, {"100", 60}, {"015", 60}, {"0", 60}, {"-5", 60}, {"x", 60}, {"", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    Read(std::string("MAXTRANSFER 9\nMAXTRANSFER ") + c.argument + "\n");
    EXPECT_EQ(settings.MaxTransfer, c.minutes);
  }
}

TEST_F(ConfigFileTest, InterestRates) {
  const struct {
    const char* argument;
    double rate;
  } cases[] = {
      {"0.5", 0.5}, {"1/4", 0.25}, {"1/7", 1.0 / 7}, {"2.5/5", 0.5}, {"x", 0.0}, {"1/x", 0.0}, {"1/0", 0.0}, {"", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    settings.Interest = 9.0;
    Read(std::string("INTEREST ") + c.argument + "\n");
    EXPECT_DOUBLE_EQ(settings.Interest, c.rate);
  }
}

TEST_F(ConfigFileTest, EventsAndDepositOnlyAgainstTheClock) {
  const struct {
    const char* text;
    int hour, minute;
    int event_minutes;
    const char* event_time;
    bool deposit_only;
    const char* start;
    const char* end;
  } cases[] = {
      {"EVENT 3\n", 22, 10, 290, "03:00", false, "", ""},  // tomorrow
      {"EVENT 3\nEVENT 23\n", 22, 10, 50, "23:00", false, "", ""},
      {"EVENT 23\nEVENT 3\n", 22, 10, 50, "23:00", false, "", ""},         // the nearest wins
      {"EVENT 23:00\nEVENT 22:60\n", 22, 10, 50, "22:60", false, "", ""},  // equally near: the later line
      {"EVENT 9:30\n", 8, 0, 90, "09:30", false, "", ""},
      {"EVENT 22:10\n", 22, 10, 0, "22:10", false, "", ""},
      {"DEPOSIT_ONLY 22:00 06:00\n", 22, 10, 1430, "22:00", false, "", ""},  // across midnight: never
      {"DEPOSIT_ONLY 22:00 06:00\n", 3, 0, 1140, "22:00", false, "", ""},
      {"DEPOSIT_ONLY 21 23\n", 22, 10, 1370, "21:00", true, "21:00", "23:00"},
      {"DEPOSIT_ONLY 9 17:30\n", 8, 59, 1, "09:00", false, "", ""},
      {"DEPOSIT_ONLY 22:10 23\n", 22, 10, 0, "22:10", false, "", ""},  // the start itself is outside
      {"DEPOSIT_ONLY 21\n", 22, 10, 1440, "", false, "", ""},          // no end: no window, no event
      {"DEPOSIT_ONLY 21 23\nEVENT 22:30\n", 22, 10, 20, "22:30", true, "21:00", "23:00"},
      // Hours beyond any day: no event, though their minutes would wrap
      // round to 22:20 in 64 bits.
      {"EVENT 3074457345618258625\n", 22, 10, 1440, "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    settings = Settings{};
    clock.SetTime(c.hour, c.minute, 0);
    Read(c.text);
    EXPECT_EQ(settings.EventMinutes, c.event_minutes);
    EXPECT_EQ(settings.EventTime, c.event_time);
    EXPECT_EQ(settings.DepositOnly, c.deposit_only);
    EXPECT_EQ(settings.DepositOnlyStart, c.start);
    EXPECT_EQ(settings.DepositOnlyEnd, c.end);
  }
}

TEST_F(ConfigFileTest, MissingFileKeepsTheDefaultsAndSkipsTheManagerScan) {
  settings.ConfigFile = "nothere/HORASAFE.CFG";
  ReadConfig(settings, levels, clock, console);
  EXPECT_EQ(console.screen, "\r\n\x07 Can't Open `Nothere/Horasafe.Cfg' using hardcoded default values ?\r\n\r\n");
  EXPECT_TRUE(settings.ConfigMissing);
  Settings expected;
  expected.ConfigFile = settings.ConfigFile;
  expected.ConfigMissing = true;
  EXPECT_EQ(Describe(settings, levels), Describe(expected, LevelTable{}));

  // A file that appears later is not read for MANAGER lines.
  dir.Write("Horasafe.Cfg", "MANAGER John Smith\n");
  settings.ConfigFile = dir / "Horasafe.Cfg";
  EXPECT_EQ(ScanManagerLines(settings, "John Smith", ""), std::nullopt);
}

// A configuration that cannot be read to its end is not taken in part:
// the reading stops the program with a run-time error that names the file.
TEST_F(ConfigFileTest, AFileThatCannotBeReadIsARunTimeError) {
  if (!testing::HaveUnreadableFile()) GTEST_SKIP() << "no file here whose reads fail";
  settings.ConfigFile = testing::kUnreadableFile;
  const std::string report = "Runtime error 100: configuration file /proc/self/mem: cannot read it: Input/output error";
  try {
    ReadConfig(settings, levels, clock, console);
    ADD_FAILURE() << "the reading went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code(), kDiskReadError);
    EXPECT_EQ(exit.report(), report);
  }
  EXPECT_FALSE(settings.ConfigMissing);
  EXPECT_EQ(console.screen, "");
}

TEST_F(ConfigFileTest, ManagerLines) {
  const struct {
    const char* name;
    std::string text;
    bool alias_name;
    const char* user_name;
    const char* user_alias;
    const char* manager;  // nullptr: the caller is not the manager
  } cases[] = {
      {"name in capitals", "MANAGER John Smith\n", false, "John Smith", "Johnny", "JOHN SMITH"},
      {"blanks before and after the keyword", "  manager    john smith\n", false, "JOHN SMITH", "", "JOHN SMITH"},
      {"a trailing blank is part of the name", "MANAGER John Smith \n", false, "John Smith", "", nullptr},
      {"keyword begins with MANAGER", "MANAGERS John Smith\n", false, "John Smith", "", "JOHN SMITH"},
      {"comment", "%MANAGER John Smith\n", false, "John Smith", "", nullptr},
      {"no blank, no name", "MANAGER\n", false, "", "", nullptr},
      {"the second of several", "MANAGER Ann Lee\nNOBEEP\nMANAGER Bob\n", false, "bob", "", "BOB"},
      {"a part of the name is not the name", "MANAGER John\n", false, "John Smith", "", nullptr},
      {"alias: the user name does not count", "MANAGER John Smith\n", true, "John Smith", "Johnny", nullptr},
      {"alias", "MANAGER Johnny\n", true, "John Smith", "Johnny", "JOHNNY"},
      // An empty name names nobody, least of all every caller without an alias.
      {"empty name, caller without an alias", "MANAGER \n", true, "John Smith", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings = Settings{};
    dir.Write("Horasafe.Cfg", c.text);
    settings.ConfigFile = dir / "Horasafe.Cfg";
    ReadConfig(settings, levels, clock, console);
    settings.AliasName = c.alias_name;
    const std::optional<std::string> manager = ScanManagerLines(settings, c.user_name, c.user_alias);
    EXPECT_EQ(manager, c.manager ? std::optional<std::string>(c.manager) : std::nullopt);
  }
}

// Each line the door reads otherwise than it looks, told with its number
// and what the door does with it; lines it reads as they look are not.
TEST_F(ConfigFileTest, AListenerHearsWhatTheDoorMakesOfEachLine) {
  const struct {
    std::string text;
    ConfigFinding finding;
    std::string report;  // "line: text"
  } cases[] = {
      {"TRANSFER_OK\n", ConfigFinding::UnknownKeyword,
       "1: unknown keyword TRANSFER_OK: the door ignores this line; did you mean TRANSFER-OK?"},
      {"% a comment\n\nNEWACOUNT 10\n", ConfigFinding::UnknownKeyword,
       "3: unknown keyword NEWACOUNT: the door ignores this line; did you mean NEWACCOUNT?"},
      {"FROBNICATE 1\n", ConfigFinding::UnknownKeyword, "1: unknown keyword FROBNICATE: the door ignores this line"},
      {"COLOUR8 3\n", ConfigFinding::UnknownKeyword,
       "1: unknown keyword COLOUR8: the door ignores this line; the colour keywords are COLOUR1 to COLOUR7"},
      {" % not a comment\n", ConfigFinding::NotAComment,
       "1: a comment's \"%\" must stand in column 1: the door reads `%' as a keyword and ignores this line"},
      {"NEWACCOUNT\t10\n", ConfigFinding::Tab,
       "1: a tab at column 11: tabs do not separate words, the door reads `NEWACCOUNT<TAB>10' as one word"},
      {"DEPOSIT_ONLY 15:00 3\n", ConfigFinding::CrossesMidnight,
       "1: the window from 15:00 to 03:00 crosses midnight: the door never takes only deposits in it, and reads "
       "15:00 only as the time of an event"},
      {"DEPOSIT_ONLY 9 09:00\n", ConfigFinding::CrossesMidnight,
       "1: the window from 09:00 to 09:00 is empty: the door never takes only deposits in it, and reads 09:00 only "
       "as the time of an event"},
      {"DEPOSIT_ONLY 15:00\n", ConfigFinding::ArgumentMissing,
       "1: DEPOSIT_ONLY without its end time: the door ignores this line"},
      {"EVENT 9:75\n", ConfigFinding::BadNumber,
       "1: `9:75' is not a time from 00:00 to 23:59: the door counts it as 10:15"},
      {"NORMAL 10 20\nSYSOP 1 2\nnormal 30 40\n", ConfigFinding::GivenTwice,
       "3: NORMAL given twice (before on line 1): the later line wins"},
      {"BANK_FILE A.DAT\nBANK_FILE B.DAT\n", ConfigFinding::GivenTwice,
       "2: BANK_FILE given twice (before on line 1): the later line wins"},
      {"NORMAL 10\n", ConfigFinding::ArgumentMissing, "1: NORMAL without its account minutes: the setting stays 0"},
      {"NORMAL\n", ConfigFinding::ArgumentMissing,
       "1: NORMAL without its daily and account minutes: the level keeps its limits"},
      {"NEWACCOUNT ten\n", ConfigFinding::BadNumber, "1: `TEN' is not a number: the setting stays 0"},
      {"INACTIVITY\n", ConfigFinding::ArgumentMissing, "1: INACTIVITY without its seconds: the door waits 60 seconds"},
      {"INACTIVITY 70000\n", ConfigFinding::NumberCut, "1: 70000 does not fit the setting: the door reads 4464"},
      {"MAXTRANSFER 100\n", ConfigFinding::BadNumber, "1: `100' has more than two characters: the door takes 60"},
      {"MAXTRANSFER 0\n", ConfigFinding::BadNumber, "1: MAXTRANSFER 0 is outside 1 to 60: the door takes 60"},
      {"INTEREST 1/0\n", ConfigFinding::BadNumber, "1: `1/0' divides by zero: the door pays no interest"},
      {"INTEREST half\n", ConfigFinding::BadNumber, "1: `HALF' is not a rate: the door pays no interest"},
      {"COLOUR2 256\n", ConfigFinding::BadNumber,
       "1: `256' is neither a text attribute 0 to 255 nor a sequence beginning ESC [: the colour stays as it is"},
      {"COLOUR1 \x1b[0;1;37;40m\x1b[0;1;37;40m\x1b[0;1;37;40m\n", ConfigFinding::TextCut,
       "1: the colour sequence has 36 characters: the door keeps the first 25"},
      {"HORALOG " + std::string(64, 'L') + "\n", ConfigFinding::TextCut,
       "1: the log file name has 64 characters: the door keeps the first 63, `" + std::string(63, 'L') + "'"},
      {std::string(300, 'X') + "\n", ConfigFinding::TextCut,
       "1: the line is longer than 255 characters: the door reads only the first 255"},
      {"TRANSFER-OK YES PLEASE\n", ConfigFinding::ExtraWords,
       "1: TRANSFER-OK takes no argument: the door ignores `YES PLEASE'"},
      {"PORT 2 3  \n", ConfigFinding::ExtraWords, "1: PORT takes one argument: the door ignores `3'"},
      {"NORMAL 1 2 3\n", ConfigFinding::ExtraWords, "1: NORMAL takes two arguments: the door ignores `3'"},
      {"HELP_FILE\n", ConfigFinding::ArgumentMissing, "1: HELP_FILE without a file name: the door offers no help"},
      {"MANAGER\n", ConfigFinding::ArgumentMissing, "1: MANAGER without a name: the line names nobody"},
      {"MANAGER Jane Sysop  \n", ConfigFinding::ReadAs,
       "1: the MANAGER name ends in blanks, which are part of it: it names no caller"},
      {"MONOCHROME\n", ConfigFinding::ReadAs, "1: note: keyword `MONOCHROME' is read as MONO"},
      {"VERSION 2.00\n", ConfigFinding::ReadAs,
       "1: note: VERSION `2.00' is not 2.01: the door does nothing with this line"},
      {"NULL 5 5\n", ConfigFinding::ReadAs,
       "1: note: NULL sets the limits of host privilege -1 only, not those of privilege 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    settings = Settings{};
    levels = LevelTable{};
    Listened listened;
    Read(c.text, &listened);
    EXPECT_NE(std::find(listened.reports.begin(), listened.reports.end(), c.report), listened.reports.end())
        << ::testing::PrintToString(listened.reports);
    EXPECT_NE(std::find(listened.findings.begin(), listened.findings.end(), c.finding), listened.findings.end());
  }
}

// Lines the door reads as they look are not told; the files they name are.
TEST_F(ConfigFileTest, ALineReadAsItLooksIsNotTold) {
  Listened listened;
  Read(
      "% comment\r\n"
      "COLOUR1 15\nINACTIVITY 90\nTRANSFER-OK\nNOBEEP\nMAXTRANSFER 30\nMINSEARCH 3\nHORALOG bank.log\n"
      "ALIAS_NAME\nVERSION 2.01\nMONO\nREMOVE_HIDDEN_STATUS\nNOBLINK\nSTART_TIME_FILE strtim00.bbs\n"
      "BANK_FILE bank.dat\nUSER_FILE lastuser.bbs\nINTEREST 1/7\nDAYSOFINTEREST 30\nNEWACCOUNT 10\nPORT 2\n"
      "DEPOSIT_ONLY 2:00 5\nEVENT 04:30\nNORMAL 120 300\nSYSOP 0 0\nMANAGER Jane Sysop\n   \n",
      &listened);
  EXPECT_EQ(listened.reports, std::vector<std::string>{});
  EXPECT_EQ(listened.files,
            (std::vector<std::string>{"8: BANK.LOG", "14: Strtim00.Bbs", "15: BANK.DAT", "16: LASTUSER.BBS"}));
}

}  // namespace
}  // namespace horasafe
