#include "config/config_file.hpp"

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

class ConfigFileTest : public ::testing::Test {
 protected:
  ConfigFileTest() : clock(LocalTime{1994, 1, 5, 22, 10, 0}) {}

  void Read(const std::string& text) {
    dir.Write("Horasafe.Cfg", text);
    settings.ConfigFile = dir / "Horasafe.Cfg";
    ReadConfig(settings, levels, clock, console);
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

}  // namespace
}  // namespace horasafe
