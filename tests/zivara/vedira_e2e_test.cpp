// Runs build/VEDIRA as a sysop's batch file would: in a folder holding the
// files, with the real clock, its screen going to a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vedira_fixtures.hpp"
#include "util/program_exit.hpp"
#include "zivara/zivara_options.hpp"

namespace horasafe::zivara {
namespace {

using horasafe::testing::ScratchDir;
using namespace horasafe::zivara::testing;

struct Finished {
  int code = -1;
  std::string screen;
  std::string errors;
};

std::string Vedira() {
  const char* build = std::getenv("HORASAFE_BUILD");
  return build != nullptr ? std::string(build) + "/VEDIRA" : std::string(HORASAFE_VEDIRA_PATH);
}

// Runs VEDIRA in `dir` with its screen in a file there (or on `screen_path`).
Finished RunVedira(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& screen_path = "") {
  horasafe::testing::ProgramRun run;
  run.path = Vedira();
  run.args = args;
  run.cwd = dir.path().string();
  run.stdout_path = screen_path.empty() ? dir / ".screen" : screen_path;
  const horasafe::testing::ProgramResult r = horasafe::testing::RunProgram(run);
  if (r.timed_out) ADD_FAILURE() << "VEDIRA did not end";
  Finished f;
  if (r.exited) f.code = r.exit_code;
  // Only the file made here is removed, never a device given as the screen.
  if (screen_path.empty()) {
    f.screen = dir.Read(".screen");
    std::filesystem::remove(dir.path() / ".screen");
  }
  f.errors = r.err;
  return f;
}

// The screen with every time stamp replaced by "<stamp>".
std::string Masked(const std::string& screen) {
  static const std::regex stamp(
      "[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  return std::regex_replace(screen, stamp, "<stamp>");
}

const std::string kStart = "+ <stamp> BANK MANAGER v2.14\xE1   --  Starting.\r\n";
const std::string kFinish = "+ <stamp> BANK MANAGER v2.14\xE1   --  Finished.\r\n";

TEST(VediraProgram, UsageScreen) {
  ScratchDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"?"}, {"/Lmax.log", "$", "?"}, {"/B?"}, {"--help"}}) {
    const Finished f = RunVedira(dir, args);
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(f.screen, ZivaraUsageText());
  }
  const Finished version = RunVedira(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.screen, "VEDIRA v2.14\xE1\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(VediraProgram, DefaultFilesAnyCaseThenASecondRunWithNothingToReport) {
  ScratchDir dir;
  dir.Write("USER.BBS", UserFile({{"Sysop", "", 3}, {"John Doe", "", 50}, {"Mary Major", "Maz", 10}}));
  dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, -30}, {"Maz", 8, 25}, {"Nobody", 1, -10}}));
  std::filesystem::create_directory(dir.path() / "logs");
  const Finished first = RunVedira(dir, {"/Llogs\\Max.Log"});
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(Masked(first.screen), kStart +
                                      "= Found `John Doe' who withdrew 30 mins., TimeToday 20 mins.\r\n"
                                      "= Found `Maz' who deposited 25 mins., TimeToday 35 mins.\r\n"
                                      "= Found `Nobody' who withdrew 10 mins.\a\r! <stamp> Can't find `Nobody' in "
                                      "`User.Bbs'.\n\r" +
                                      kFinish);
  EXPECT_EQ(dir.Read("USER.BBS"), UserFile({{"Sysop", "", 3}, {"John Doe", "", 20}, {"Mary Major", "Maz", 35}}));
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 0}, {"Maz", 8, 0}, {"Nobody", 1, 0}}));
  EXPECT_EQ(Masked(dir.Read("logs/Max.Log")),
            "+ <stamp> BNK  John Doe, Who Withdrew 30 mins. TimeToday 20.\r\n"
            "+ <stamp> BNK  Maz, Who Deposited 25 mins. TimeToday 35.\r\n"
            "! <stamp> BNK  Can't find `Nobody' in `User.Bbs'. (Time -10).\r\n");

  const std::string users = dir.Read("USER.BBS");
  const std::string bank = dir.Read("HORASAFE.DAT");
  const std::string log = dir.Read("logs/Max.Log");
  const Finished second = RunVedira(dir, {"/Llogs\\Max.Log"});
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(Masked(second.screen), kStart + "! <stamp> BANK MANAGER  Nothing to Report.\r\n");
  EXPECT_EQ(dir.Read("USER.BBS"), users);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
  EXPECT_EQ(dir.Read("logs/Max.Log"), log);
}

TEST(VediraProgram, ALoneDollarSignNamesTheBankFile) {
  ScratchDir dir;
  dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, -30}}));
  const Finished f = RunVedira(dir, {"$"});
  EXPECT_EQ(f.code, 1);
  EXPECT_EQ(Masked(f.screen), kStart + "\a! <stamp> BANK Can't find $\r\n" + ZivaraUsageText());
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, -30}}));
}

TEST(VediraProgram, ScreenThatCannotBeWrittenEndsWithARunTimeError) {
  ScratchDir dir;
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"John Doe", "", 50}}));
  dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, -30}}));
  const Finished f = RunVedira(dir, {}, "/dev/full");
  EXPECT_EQ(f.code, kDiskWriteError);
  EXPECT_NE(f.errors.find("Runtime error 101"), std::string::npos) << f.errors;
}

}  // namespace
}  // namespace horasafe::zivara
