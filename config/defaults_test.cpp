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

TEST(Defaults, UsageOnlyForAFirstQuestionMark) {
  EXPECT_TRUE(UsageRequested({"?"}));
  EXPECT_FALSE(UsageRequested({"/T2", "?"}));
  EXPECT_FALSE(UsageRequested({"??"}));
  EXPECT_FALSE(UsageRequested({}));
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
