/*
 * These table-driven tests pin down how the door's arguments and file settings become file names,
 * port numbers and steps to run. A test walks an array of cases and compares what each one yields,
 * so a new rule usually means a new row. Where a case changes settings it starts from a fresh
 * Settings, so nothing carries over from the row before, and the expected values then also show
 * the defaults, such as port 1.
 */
#include "door/command_line.hpp"

#include <gtest/gtest.h>

#include "door/call_time.hpp"

namespace horasafe {
namespace {

// The value is cut to its low byte and padded to two digits, so 256 wraps to 00 and 0x1234 gives
// 34.
TEST(HexByte, TwoUpperCaseDigitsOfTheLowByte) {
  const struct {
    std::uint16_t value;
    const char* hex;
  } cases[] = {{0, "00"}, {2, "02"}, {10, "0A"}, {255, "FF"}, {256, "00"}, {0x1234, "34"}};
  for (const auto& c : cases) EXPECT_EQ(HexByte(c.value), c.hex);
}

// A task number replaces the last six characters of a name: "Lastuser.Bbs" with task 2 keeps
// "Lastus" and gains "02.BBS". A name shorter than six, such as "ab", is replaced whole. Task 0
// puts "er.Bbs" on the user file but still "00.Bbs" on the start-time file.
TEST(TaskNumber, LastUserAndStartTimeFileNames) {
  const struct {
    const char* user_file;
    const char* start_time_file;
    int task;
    const char* user_result;
    const char* start_time_result;
  } cases[] = {
      {"Lastuser.Bbs", "", 2, "Lastus02.BBS", "02.Bbs"},
      {"Lastuser.Bbs", "C:\\MAX\\Start.Bbs", 10, "Lastus0A.BBS", "C:\\MAX\\Sta0A.Bbs"},
      {"Lastuser.Bbs", "Start.Bbs", 0, "Lastuser.Bbs", "Sta00.Bbs"},
      {"C:\\MAX\\LASTUSER.BBS", "", 0, "C:\\MAX\\LASTUSer.Bbs", "00.Bbs"},
      {"ab", "x", 1, "01.BBS", "01.Bbs"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.UserFile = c.user_file;
    s.StartTimeFile = c.start_time_file;
    ApplyTaskNumber(s, c.task);
    EXPECT_EQ(s.UserFile, c.user_result);
    EXPECT_EQ(s.StartTimeFile, c.start_time_result);
  }
}

// Key names may run together without a separator, yet a space, a cut-off name or a minus with no
// key makes the whole string unknown.
TEST(SortKeys, NameDateAndAmountWithAMinusAnywhere) {
  const struct {
    const char* keys;
    bool known;
  } cases[] = {{"NAME", true},   {"DATE-", true}, {"-AMOUNT", true}, {"NAMEDATE", true}, {"AMOUNT-NAME-", true},
               {"NAMEX", false}, {"", false},     {"-", false},      {"NAM", false},     {"NAME DATE", false}};
  for (const auto& c : cases) EXPECT_EQ(KnownSortKeys(c.keys), c.known) << c.keys;
}

// The options go into the settings in their order; what they ask for
// besides comes out as steps, in the same order, and the arguments after
// one that ends the run are not examined.
TEST(ReadCommandLine, SettingsAndStepsInTheOrderOfTheOptions) {
  using Kind = CommandLineStep::Kind;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<CommandLineStep> steps;
    // Kept apart from the file name because /NL and a sort clear the flag while the name from /L
    // stays, as in the first case: off, yet "bank.log".
    bool log_enabled;
    const char* log_file;
    // A /P without a digit leaves the earlier port, so /P2 followed by /P still expects 2.
    int port;
  } cases[] = {
      {"settings alone", {"/Lbank.log", "/P2", "-nl", "/P", "/Ca.cfg", "/Tabc"}, {}, false, "bank.log", 2},
      {"the last of /L and /NL", {"/NL", "xlBank.Log"}, {}, true, "Bank.Log", 1},
      {"unknown options are told, /E ends the reading",
       {"/Q", "/E", "/P3", "/Z"},
       {{Kind::Report, "unknown option `/Q' ignored"}, {Kind::Manager, ""}},
       false,
       "nul",
       1},
      {"the purge's days upper-cased", {"/Lx", "/d30x", "/NL"}, {{Kind::Purge, "30X"}}, true, "x", 1},
      {"an invalid task number ends the reading",
       {"/Lx", "/T300", "/NL"},
       {{Kind::InvalidTask, "/T300"}},
       true,
       "x",
       1},
      {"a sort switches the log off, a later /L on again",
       {"/Lx", "/Sname", "/Ly"},
       {{Kind::Sort, "/SNAME"}},
       true,
       "y",
       1},
      {"unknown sort keys are told, and the reading goes on past the sort",
       {"/Lx", "/Sx", "/P4", "/E"},
       {{Kind::Report, "/S key `x' is not NAME, DATE or AMOUNT"}, {Kind::Sort, "/SX"}, {Kind::Manager, ""}},
       false,
       "x",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    // This call fills s, so it has to come before the three checks below.
    EXPECT_EQ(ReadCommandLine(c.args, s), c.steps);
    EXPECT_EQ(s.LogEnabled, c.log_enabled);
    EXPECT_EQ(s.LogFile, c.log_file);
    EXPECT_EQ(s.Port, c.port);
  }
}

// The port of the caller's line before the command line is applied, as
// applying it would leave it.
TEST(PortTheLineWillUse, ThePortSettingAndTheLastPOption) {
  const struct {
    std::vector<std::string> args;
    int port_setting;
    // Counted from 0 while the setting and /P count from 1: a setting of 3 gives 2. It is empty
    // when the arguments hold /E or /D.
    std::optional<int> port;
  } cases[] = {
      {{}, 1, 0},
      {{}, 3, 2},
      {{"/P2"}, 1, 1},
      {{"/p12", "/T2"}, 1, 0},
      {{"/P2", "/PX"}, 1, 1},
      {{"/P2", "/P3"}, 1, 2},
      {{"/NL", "/P2"}, 1, 1},
      {{"/P2", "/E"}, 1, std::nullopt},
      {{"/D30"}, 1, std::nullopt},
      {{"?", "/P2"}, 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(PortTheLineWillUse(c.args, c.port_setting), c.port);
}

// The two characters before the extension carry over with their case, so "lastus1f.bbs" gives
// "Active1f.Bbs", but "er" in either case becomes 00.
TEST(ActivityFileName, BesideTheLastUserFile) {
  const struct {
    const char* user_file;
    const char* activity;
  } cases[] = {
      {"C:\\MAX\\LASTUS02.BBS", "C:\\MAX\\Active02.Bbs"}, {"C:\\MAX\\LASTUSer.Bbs", "C:\\MAX\\Active00.Bbs"},
      {"C:\\MAX\\LASTUSER.BBS", "C:\\MAX\\Active00.Bbs"}, {"/bbs/max/lastus1f.bbs", "/bbs/max/Active1f.Bbs"},
      {"C:\\MAX\\ERLASTUS.BBS", "C:\\MAX\\ActiveUS.Bbs"},
  };
  for (const auto& c : cases) EXPECT_EQ(ActivityFileName(c.user_file), c.activity) << c.user_file;
  // A bare name has no folder to put the activity file beside, so there is no result.
  EXPECT_EQ(ActivityFileName("Lastuser.Bbs"), std::nullopt);
}

}  // namespace
}  // namespace horasafe
