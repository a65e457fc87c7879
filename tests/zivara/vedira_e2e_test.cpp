// Runs build/VEDIRA as a sysop's batch file would: in a folder holding the
// files, with the real clock, its screen going to a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/date_texts.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/terminal_session.hpp"
#include "tests/support/vedira_fixtures.hpp"
#include "util/date_arith.hpp"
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

// The fixture that plays today's host around a call.
std::string HsHost() {
  const char* build = std::getenv("HORASAFE_BUILD");
  return build != nullptr ? std::string(build) + "/hshost" : std::string(HORASAFE_HSHOST_PATH);
}

// Runs VEDIRA in `dir` with its screen in a file there (or on `screen_path`),
// with the environment's entries given added.
Finished RunVedira(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& screen_path = "",
                   const std::vector<std::string>& env = {}) {
  horasafe::testing::ProgramRun run;
  run.path = Vedira();
  run.args = args;
  run.env = env;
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

// The screen with every time stamp replaced by "<stamp>", and every time
// stamp of a file (day, month, hours and minutes) by "<file time>".
std::string Masked(const std::string& screen) {
  static const std::regex stamp(
      "[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  static const std::regex file_time(
      "[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-2][0-9]:[0-5][0-9]");
  return std::regex_replace(std::regex_replace(screen, stamp, "<stamp>"), file_time, "<file time>");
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

// On a terminal the usage screen shows the version's sharp s in the locale's
// character set, and its last line ends, so that the shell's prompt stands
// below it.
TEST(VediraProgram, UsageScreenOnATerminal) {
  ScratchDir dir;
  const struct {
    const char* lang;
    const char* version;
  } cases[] = {
      {"LANG=C.UTF-8", " VEDIRA v2.14\xC3\x9F a HoraSafe utility."},
      {"LANG=C", " VEDIRA v2.14\xE1 a HoraSafe utility."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    horasafe::testing::TerminalSession terminal(Vedira(), {"?"}, dir.path().string(), {c.lang});
    EXPECT_EQ(terminal.Wait(std::chrono::seconds(10)), 0);
    const std::string& screen = terminal.screen();
    EXPECT_NE(screen.find(c.version), std::string::npos) << screen;
    const std::string last_line = "use defaults for \"/B\" and \"/U\".";
    const std::size_t last = screen.rfind(last_line);
    ASSERT_NE(last, std::string::npos) << screen;
    const std::string after = screen.substr(last + last_line.size());
    EXPECT_TRUE(!after.empty() && after.back() == '\n' && after.find_first_not_of("\r\n") == std::string::npos)
        << after;
  }
}

// Where standard output is a file (the report kept by a batch file or a
// cron job), its bytes are the code page's whatever the locale: the usage
// screen as the system writes it, its last line without a line end.
TEST(VediraProgram, AReportInAFileKeepsItsBytesInAUtf8Locale) {
  ScratchDir dir;
  const std::vector<std::string> utf8 = {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"};
  const Finished usage = RunVedira(dir, {"?"}, "", utf8);
  EXPECT_EQ(usage.code, 0);
  EXPECT_EQ(usage.screen, ZivaraUsageText());
  const Finished missing = RunVedira(dir, {"/Bnothing.dat"}, "", utf8);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(Masked(missing.screen), kStart + "\a! <stamp> BANK Can't find Nothing.Dat\r\n" + ZivaraUsageText());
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

// John Doe is on line on node 2 while VEDIRA runs: the host writes his
// record over USER.BBS at logoff, so his account keeps its minutes of the day
// and is reported; Maz is booked. The host's files are looked for in the
// current folder, or in the folder of /A, their names in any letter case.
// Once John has gone, the next run books him.
TEST(VediraProgram, AHolderOnLineIsKeptForTheNextRunAndTheOthersBooked) {
  struct Case {
    const char* what;
    std::vector<std::string> host_files;  // where the host's files stand
    std::vector<std::string> args;
    bool kept;
    std::string active_found;  // the ACTIVE file as the log names it
  };
  const Case cases[] = {
      {"in the current folder", {"ACTIVE02.BBS", "LASTUS02.BBS"}, {}, true, "ACTIVE02.BBS"},
      {"in the folder of /A, named in another case",
       {"MAX/ACTIVE02.BBS", "MAX/LASTUS02.BBS"},
       {"/amax"},
       true,
       "MAX/ACTIVE02.BBS"},
      {"names in lower case, the folder as a DOS name",
       {"Host/active02.bbs", "Host/lastus02.bbs"},
       {"/AHOST\\"},
       true,
       "Host/active02.bbs"},
      {"the host's files in another folder than that of /A",
       {"ACTIVE02.BBS", "LASTUS02.BBS", "max/README"},
       {"/Amax"},
       false,
       ""},
      {"a last-user file left from a call that has ended", {"LASTUS02.BBS"}, {}, false, ""},
  };
  const std::string kept = "= Found `John Doe' who deposited 15 mins., online on node 02, kept for the next run.\r\n";
  const std::string booked = "= Found `John Doe' who deposited 15 mins., TimeToday 65 mins.\r\n";
  const std::string maz = "= Found `Maz' who withdrew 5 mins., TimeToday 5 mins.\r\n";
  const std::string maz_log = "+ <stamp> BNK  Maz, Who Withdrew 5 mins. TimeToday 5.\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("USER.BBS", UserFile({{"Sysop", "", 3}, {"John Doe", "", 50}, {"Mary Major", "Maz", 10}}));
    dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, 15}, {"Maz", 8, -5}}));
    for (const std::string& file : c.host_files) {
      dir.Write(file, file.find("LASTUS") != std::string::npos || file.find("lastus") != std::string::npos
                          ? Join({UserBytes({"John Doe", "", 50})})
                          : std::string());
    }
    std::vector<std::string> args = c.args;
    args.push_back("/LMax.Log");
    const Finished f = RunVedira(dir, args);
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(Masked(f.screen), kStart + (c.kept ? kept : booked) + maz + kFinish);
    EXPECT_EQ(Masked(dir.Read("Max.Log")),
              (c.kept ? "+ <stamp> BNK  John Doe, online on node 02 (`" + c.active_found +
                            "' of <file time>), kept for the next run.\r\n"
                      : "+ <stamp> BNK  John Doe, Who Deposited 15 mins. TimeToday 65.\r\n") +
                  maz_log);
    EXPECT_EQ(dir.Read("USER.BBS"),
              UserFile({{"Sysop", "", 3}, {"John Doe", "", c.kept ? 50 : 65}, {"Mary Major", "Maz", 5}}));
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, c.kept ? 15 : 0}, {"Maz", 8, 0}}));
    if (!c.kept) continue;

    for (const std::string& file : c.host_files) {
      if (file.find("CTIVE") != std::string::npos || file.find("ctive") != std::string::npos) {
        std::filesystem::remove(dir.path() / file);
      }
    }
    const Finished next = RunVedira(dir, args);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(Masked(next.screen), kStart + booked + kFinish);
    EXPECT_EQ(dir.Read("USER.BBS"), UserFile({{"Sysop", "", 3}, {"John Doe", "", 65}, {"Mary Major", "Maz", 5}}));
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 0}, {"Maz", 8, 0}}));
  }
}

// The fault as a sysop met it, under the rules of today's host (build/hshost):
// VEDIRA runs while John is on line on node 2, and the host writes John's
// record from its memory over USER.BBS at logoff. No minute of the day is
// lost: the run during the call keeps them, the run after it books them.
TEST(VediraProgram, ARunDuringACallLosesNoMinutesAtLogoff) {
  const std::string host = HsHost();
  if (!std::filesystem::exists(host)) GTEST_FAIL() << "build/hshost has not been built";
  ScratchDir dir;
  dir.Write("USER.BBS", UserFile({{"Sysop", "", 3}, {"John Doe", "", 20}, {"Mary Major", "Maz", 10}}));
  dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, 15}, {"Maz", 8, 25}}));
  horasafe::testing::ProgramRun call;
  call.path = host;
  call.args = {"call", "2", "John Doe", "--", Vedira(), "/LMax.Log"};
  call.cwd = dir.path().string();
  const horasafe::testing::ProgramResult during = horasafe::testing::RunProgram(call);
  ASSERT_TRUE(during.exited) << during.err;
  EXPECT_EQ(during.exit_code, 0) << during.err;
  EXPECT_EQ(Masked(during.out), kStart +
                                    "= Found `John Doe' who deposited 15 mins., online on node 02, kept for the next "
                                    "run.\r\n"
                                    "= Found `Maz' who deposited 25 mins., TimeToday 35 mins.\r\n" +
                                    kFinish);
  // What the host wrote at logoff stands; John's 15 minutes still wait.
  const int at_logoff = I16At(dir.Read("USER.BBS"), 180 + 162);
  EXPECT_EQ(I16At(dir.Read("USER.BBS"), 2 * 180 + 162), 35);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 15}, {"Maz", 8, 0}}));
  EXPECT_FALSE(dir.Exists("ACTIVE02.BBS"));

  const Finished after = RunVedira(dir, {"/LMax.Log"});
  EXPECT_EQ(after.code, 0);
  EXPECT_EQ(I16At(dir.Read("USER.BBS"), 180 + 162), at_logoff + 15);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 0}, {"Maz", 8, 0}}));
  EXPECT_EQ(Masked(dir.Read("Max.Log")),
            "+ <stamp> BNK  John Doe, online on node 02 (`ACTIVE02.BBS' of <file time>), kept for the next run.\r\n"
            "+ <stamp> BNK  Maz, Who Deposited 25 mins. TimeToday 35.\r\n"
            "+ <stamp> BNK  John Doe, Who Deposited 15 mins. TimeToday " +
                std::to_string(at_logoff + 15) + ".\r\n");
}

// A node with a caller on line but no last-user file to name the caller:
// nobody is booked, and the run ends with exit code 1.
TEST(VediraProgram, ACallerOnLineWhoCannotBeNamedStopsTheRun) {
  ScratchDir dir;
  dir.Write("USER.BBS", UserFile({{"Sysop", "", 3}, {"John Doe", "", 50}}));
  dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, 15}}));
  dir.Write("Active00.Bbs", "");
  const Finished f = RunVedira(dir, {"/LMax.Log"});
  EXPECT_EQ(f.code, 1);
  const std::string text = "<stamp> Can't read `LASTUSER.BBS' of the caller online on node 00, nothing booked.\r\n";
  EXPECT_EQ(Masked(f.screen), kStart + "\a! " + text);
  EXPECT_EQ(Masked(dir.Read("Max.Log")),
            "! <stamp> BNK  Can't read `LASTUSER.BBS' of the caller online on node 00, "
            "nothing booked.\r\n");
  EXPECT_EQ(dir.Read("USER.BBS"), UserFile({{"Sysop", "", 3}, {"John Doe", "", 50}}));
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 15}}));
}

// A node whose caller is logging in shows only the host's IPC file (in
// "ipc" in the host's folder, or in the folder of /I): the host may hold any
// caller's record, so nobody is booked, the node and the file are named, and
// the run ends normally. Once the caller is known, the next run books.
TEST(VediraProgram, ACallerLoggingInHoldsEveryBookingForTheNextRun) {
  const struct {
    const char* what;
    std::string ipc_file;
    std::vector<std::string> args;
    std::string found;  // the file as the report names it
  } cases[] = {
      {"in the host's IPC folder", "ipc/ipc03.bbs", {}, "ipc/ipc03.bbs"},
      {"in the folder of /I, named in another case", "Nodes/IPC03.BBS", {"/Inodes"}, "Nodes/IPC03.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string users = UserFile({{"Sysop", "", 3}, {"John Doe", "", 50}, {"Mary Major", "Maz", 10}});
    const std::string bank = BankFile({{"John Doe", 5, 15}, {"Maz", 8, -5}});
    dir.Write("USER.BBS", users);
    dir.Write("HORASAFE.DAT", bank);
    dir.Write(c.ipc_file, "");
    std::vector<std::string> args = c.args;
    args.push_back("/LMax.Log");
    const std::string sign = "A caller is logging in on node 03 (`" + c.found +
                             "' of <file time>), nothing booked: the minutes wait for the next run.\r\n";
    const Finished f = RunVedira(dir, args);
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(Masked(f.screen), kStart + "\a! <stamp> " + sign + kFinish);
    EXPECT_EQ(Masked(dir.Read("Max.Log")), "! <stamp> BNK  " + sign);
    EXPECT_EQ(dir.Read("USER.BBS"), users);
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);

    std::filesystem::remove(dir.path() / c.ipc_file);
    const Finished next = RunVedira(dir, args);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(Masked(next.screen), kStart +
                                       "= Found `John Doe' who deposited 15 mins., TimeToday 65 mins.\r\n"
                                       "= Found `Maz' who withdrew 5 mins., TimeToday 5 mins.\r\n" +
                                       kFinish);
    EXPECT_EQ(dir.Read("USER.BBS"), UserFile({{"Sysop", "", 3}, {"John Doe", "", 65}, {"Mary Major", "Maz", 5}}));
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 0}, {"Maz", 8, 0}}));
  }
}

// A deposit of 9 minutes at 23:57, after the evening's run; at 00:05 the
// caller calls again, and the host begins the new day: time online today 0,
// the date of the last call today. The 9 minutes belong to the day that has
// ended; booked now they would be taken from the new day's time. VEDIRA
// clears them and says why.
TEST(VediraProgram, TheMinutesOfADayTheHostHasClosedAreNotBookedIntoTheNewDay) {
  std::tm now = horasafe::testing::LocalNow();
  const std::uint16_t today = PackedDate(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
  std::tm evening_before = now;
  evening_before.tm_mday -= 1;
  evening_before.tm_hour = 23;
  evening_before.tm_min = 57;
  evening_before.tm_sec = 0;
  const std::string last_visit = horasafe::testing::DateTimeTextOf(evening_before);
  const auto user_file = [today](int john_time_on) {
    return UserFile({{.name = "Sysop", .time_on = 3, .size_units = 23, .size = 460, .last_call = today},
                     {.name = "John Doe", .time_on = john_time_on, .size_units = 23, .size = 460, .last_call = today}});
  };
  ScratchDir dir;
  dir.Write("USER.BBS", user_file(0));
  dir.Write("HORASAFE.DAT", BankFile({{"John Doe", 5, 9, last_visit}}));
  const Finished f = RunVedira(dir, {"/LMax.Log"});
  EXPECT_EQ(f.code, 0);
  const std::string why = " made on " + DayToDateText(DateTextToDay(last_visit)) + ", but the host has begun " +
                          DayToDateText(PackedDateToDay(today)) + ": not booked.";
  EXPECT_EQ(Masked(f.screen), kStart + "+ <stamp> NOTE: User Record size = 460 bytes.\r\n" +
                                  "= Found `John Doe' who deposited 9 mins.," + why + "\r\n" + kFinish);
  EXPECT_EQ(Masked(dir.Read("Max.Log")), "+ <stamp> BNK  John Doe, Who Deposited 9 mins." + why + "\r\n");
  EXPECT_EQ(I16At(dir.Read("USER.BBS"), 460 + 162), 0);
  EXPECT_EQ(dir.Read("USER.BBS"), user_file(0));
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), BankFile({{"John Doe", 5, 0, last_visit}}));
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
