#include "door/command_line.hpp"

#include <gtest/gtest.h>

#include "door/call_time.hpp"

namespace horasafe {
namespace {

TEST(HexByte, TwoUpperCaseDigitsOfTheLowByte) {
  const struct {
    std::uint16_t value;
    const char* hex;
  } cases[] = {{0, "00"}, {2, "02"}, {10, "0A"}, {255, "FF"}, {256, "00"}, {0x1234, "34"}};
  for (const auto& c : cases) EXPECT_EQ(HexByte(c.value), c.hex);
}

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

TEST(SortKeys, NameDateAndAmountWithAMinusAnywhere) {
  const struct {
    const char* keys;
    bool known;
  } cases[] = {{"NAME", true},   {"DATE-", true}, {"-AMOUNT", true}, {"NAMEDATE", true}, {"AMOUNT-NAME-", true},
               {"NAMEX", false}, {"", false},     {"-", false},      {"NAM", false},     {"NAME DATE", false}};
  for (const auto& c : cases) EXPECT_EQ(KnownSortKeys(c.keys), c.known) << c.keys;
}

// The port of the caller's line before the command line is applied, as
// applying it would leave it.
TEST(PortTheLineWillUse, ThePortSettingAndTheLastPOption) {
  const struct {
    std::vector<std::string> args;
    int port_setting;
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
  EXPECT_EQ(ActivityFileName("Lastuser.Bbs"), std::nullopt);
}

}  // namespace
}  // namespace horasafe
