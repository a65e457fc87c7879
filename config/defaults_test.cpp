#include "config/defaults.hpp"

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(Defaults, EverySettingHoldsItsDefault) {
  const Settings s;
  EXPECT_EQ(s.LogFile, "nul");
  EXPECT_FALSE(s.LogEnabled);
  EXPECT_EQ(s.Port, 1);
  EXPECT_EQ(s.BankFile, "Horasafe.Dat");
  EXPECT_EQ(s.UserFile, "Lastuser.Bbs");
  EXPECT_EQ(s.ConfigFile, "Horasafe.Cfg");
  EXPECT_EQ(s.Colour2, "\x1b[5;1;35;40m");
  EXPECT_EQ(s.EventMinutes, 1440);
  const LevelTable t;
  EXPECT_EQ(t.LevelNames[LevelTable::IndexOf(-2)], "TWIT");
  EXPECT_EQ(t.LevelNames[LevelTable::IndexOf(11)], "HIDDEN");
  EXPECT_EQ(LevelTable::IndexOf(12), -1);
  EXPECT_EQ(t.AccountLimit[4], 0);
}

// "?" and its Linux name "--help" ask for the usage screen, "--version" for
// the version line: each as the whole first argument, in that spelling.
TEST(Defaults, UsageAndVersionOnlyAsTheFirstArgument) {
  const struct {
    std::vector<std::string> args;
    bool usage;
    bool version;
  } cases[] = {
      {{"?"}, true, false},
      {{"--help"}, true, false},
      {{"--help", "/T300"}, true, false},
      {{"--version"}, false, true},
      {{"--version", "?"}, false, true},
      {{"/T2", "?"}, false, false},
      {{"/T2", "--help"}, false, false},
      {{"/T2", "--version"}, false, false},
      {{"??"}, false, false},
      {{"--helpx"}, false, false},
      {{"--HELP"}, false, false},
      {{"-help"}, false, false},
      {{"--versions"}, false, false},
      {{"-V"}, false, false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    const std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(UsageRequested(c.args), c.usage) << where;
    EXPECT_EQ(VersionRequested(c.args), c.version) << where;
  }
}

TEST(Defaults, ConfigFileOption) {
  const struct {
    std::vector<std::string> args;
    const char* config;
  } cases[] = {
      {{"/Cmy.cfg"}, "my.cfg"},
      {{"/C"}, "Horasafe.Cfg"},
      {{"-cOne.cfg", "xCtwo.CFG", "/C"}, "two.CFG"},
      {{"/T2"}, "Horasafe.Cfg"},
  };
  for (const auto& c : cases) {
    Settings s;
    TakeConfigFileOption(c.args, s);
    EXPECT_EQ(s.ConfigFile, c.config);
  }
}

}  // namespace
}  // namespace horasafe
