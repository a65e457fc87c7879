#include "door/startup.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

#include "door/horasafe.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_waiter.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::FakeWaiter;
using testing::I16At;
using testing::ScratchDir;
using testing::UserBytes;

// A line whose carrier and driver answer as the test says, and which counts
// what the door asks of it.
struct LineRecord {
  bool carrier = false;
  bool driver_present = true;
  bool hung_up = false;  // the caller had gone when the door took the line
  int opened_port = -100;
  int initialised = 0;
  int deinitialised = 0;
};

class ScriptedLine : public NoLine {
 public:
  explicit ScriptedLine(LineRecord& r) : r_(r) {}
  bool CarrierDetect() override { return r_.carrier; }
  bool CallerHasHungUp() override { return r_.hung_up; }
  bool Initialise() override {
    ++r_.initialised;
    return r_.driver_present;
  }
  void Deinitialise() override { ++r_.deinitialised; }

 private:
  LineRecord& r_;
};

// A door run in a scratch folder that is the current directory.
class DoorRun : public ::testing::Test {
 protected:
  DoorRun() : old_dir_(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
  ~DoorRun() override { std::filesystem::current_path(old_dir_); }

  // The caller quits at the first menu (Q, confirmed with Enter).
  int Run(const std::vector<std::string>& args) {
    console.keys.clear();
    console.Type("Q\r");
    return RunHoraSafe(
        args, clock, console,
        [this](int port) {
          line.opened_port = port;
          return std::make_unique<ScriptedLine>(line);
        },
        &waiter);
  }

  ScratchDir dir;
  FakeClock clock{LocalTime{2026, 12, 20, 14, 3, 9}};
  CaptureConsole console;
  FakeWaiter waiter;
  LineRecord line;

 private:
  std::filesystem::path old_dir_;
};

const char* const kUsageStart = "\r\n Usage:  HoraSafe /C<filename>";

TEST_F(DoorRun, QuestionMarkShowsTheUsageScreenWithTheVersion) {
  EXPECT_EQ(Run({"?"}), 0);
  EXPECT_EQ(console.screen.rfind("\r\n HoraSafe  v2.14\r\n\r\n Usage:  HoraSafe /C<filename> /T<#> /P<#> /NL /E "
                                 "/L<filename> /D# ?\r\n",
                                 0),
            0u);
  EXPECT_EQ(console.screen.substr(console.screen.size() - 70),
            "\r\n\r\n NOTE: This program will not work as an External Error Level Exit.");
  EXPECT_FALSE(dir.Exists("Horasafe.Cfg"));
}

// "--help" shows just what "?" does, "--version" one line; an argument that
// merely looks like them is what it always was (here: nothing, so the run
// goes on and finds no last-user file).
TEST_F(DoorRun, HelpAndVersionOptions) {
  const auto ending_of = [this](const std::vector<std::string>& args) {
    console.screen.clear();
    const int code = Run(args);
    return std::make_pair(code, console.screen);
  };
  const auto usage = ending_of({"?"});
  const auto plain = ending_of({});
  ASSERT_EQ(plain.first, 1);
  EXPECT_EQ(ending_of({"--help"}), usage);
  EXPECT_EQ(ending_of({"--help", "/T300"}), usage);
  EXPECT_EQ(ending_of({"--version"}), std::make_pair(0, std::string("HoraSafe v2.14\n")));
  const std::vector<std::vector<std::string>> look_alikes = {
      {"--helpx"}, {"--HELP"}, {"-help"}, {"--versions"}, {"--Version"}, {"--helpx", "--help"}, {"-x", "--version"},
  };
  for (const auto& args : look_alikes) EXPECT_EQ(ending_of(args), plain) << args[0];
  EXPECT_FALSE(dir.Exists("Horasafe.Cfg"));
}

TEST_F(DoorRun, MissingConfigurationAndLastUserFile) {
  EXPECT_EQ(Run({"/T2", "?"}), 1);
  EXPECT_EQ(console.screen.rfind("\r\n\x07 Can't Open `Horasafe.Cfg' using hardcoded default values ?\r\n\r\n"
                                 "\x07! 20 Dec 26 14:03:09 ERROR: Opening File ` Lastus02.Bbs'.\r\n",
                                 0),
            0u);
  EXPECT_NE(console.screen.find(kUsageStart), std::string::npos);
  EXPECT_EQ(console.screen.find(" HoraSafe  v2.14"), std::string::npos);
}

TEST_F(DoorRun, MissingLastUserFileIsLogged) {
  EXPECT_EQ(Run({"/LBANK.LOG"}), 1);
  EXPECT_EQ(dir.Read("BANK.LOG"),
            "! 20 Dec 14:03:09 BNK  Can't find `Lastuser.Bbs'.\r\n"
            "! 20 Dec 14:03:09 BNK  HoraSafe Abnormal Termination.\r\n"
            "\r\n");
}

// A last-user file without the whole record its size rule gives: the door
// serves no one, writes nothing back and makes no account.
TEST_F(DoorRun, LastUserFileCutShortIsRefused) {
  const std::string whole = UserBytes().Name("John Smith").TimeRemaining(45).str();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut inside the record", whole.substr(0, 100)},
      {"a size byte of 360 bytes in a file of 180", UserBytes(360).Name("John Smith").str().substr(0, 180)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry);
    console.screen.clear();
    dir.Write("LASTUSER.BBS", c.bytes);
    EXPECT_EQ(Run({"/LBANK.LOG"}), 1);
    EXPECT_NE(console.screen.find("\x07! 20 Dec 26 14:03:09 ERROR: Record cut short in ` Lastuser.Bbs'.\r\n"),
              std::string::npos)
        << console.screen;
    EXPECT_EQ(console.screen.find(kUsageStart), std::string::npos);
    EXPECT_EQ(dir.Read("BANK.LOG"),
              "! 20 Dec 14:03:09 BNK  Caller's record cut short in `Lastuser.Bbs'.\r\n"
              "! 20 Dec 14:03:09 BNK  HoraSafe Abnormal Termination.\r\n"
              "\r\n");
    EXPECT_EQ(dir.Read("LASTUSER.BBS"), c.bytes);
    EXPECT_FALSE(dir.Exists("Horasafe.Dat"));
  }
}

TEST_F(DoorRun, InvalidTaskNumber) {
  EXPECT_EQ(Run({"/LBANK.LOG", "/T300"}), 1);
  EXPECT_EQ(console.screen.find(kUsageStart), console.screen.find("\r\n Usage"));
  EXPECT_NE(console.screen.find(kUsageStart), std::string::npos);
  EXPECT_EQ(dir.Read("BANK.LOG"),
            "! 20 Dec 14:03:09 BNK  Task #300 is invalid. Maximus uses 0 to 255.\r\n"
            "! 20 Dec 14:03:09 BNK  HoraSafe Abnormal Termination.\r\n"
            "\r\n");
}

TEST_F(DoorRun, InvalidTaskNumberWithoutLog) {
  EXPECT_EQ(Run({"/T-1"}), 1);
  EXPECT_NE(console.screen.find(kUsageStart), std::string::npos);
}

TEST_F(DoorRun, TaskNumberNamesTheLastUserFile) {
  const struct {
    const char* arg;
    const char* file;
  } cases[] = {
      {"/T2", "LASTUS02.BBS"}, {"/T10", "lastus0a.bbs"},  {"/T0", "Lastuser.Bbs"},
      {"/Tx", "Lastuser.Bbs"}, {"/T255", "LASTUSFF.BBS"},
  };
  for (const auto& c : cases) {
    console.screen.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry);
    dir.Write(c.file, UserBytes().Name("John Smith").TimeRemaining(30).str());
    EXPECT_EQ(Run({"/LBANK.LOG", c.arg}), 0) << c.arg;
    EXPECT_NE(dir.Read("BANK.LOG").find("+ 20 Dec 14:03:09 BNK  John Smith - Enters the HoraSafe v2.14.\r\n"),
              std::string::npos)
        << c.arg;
  }
}

TEST_F(DoorRun, EntryLogLines) {
  dir.Write("LASTUSER.BBS", UserBytes().Name("John Smith").Alias("Johnny").TimeRemaining(45).TimeOnToday(20).str());
  EXPECT_EQ(Run({"/LBANK.LOG"}), 0);
  EXPECT_EQ(dir.Read("BANK.LOG").substr(0, 128),
            "+ 20 Dec 14:03:09 BNK  John Smith - Enters the HoraSafe v2.14.\r\n"
            "+ 20 Dec 14:03:09 BNK  OnToday = 20, Remains = 45, Online = 0.\r\n");
}

TEST_F(DoorRun, LogOptionsActInTheOrderGiven) {
  const struct {
    std::vector<std::string> args;
    bool logged;
  } cases[] = {
      {{"/LBANK.LOG", "/NL"}, false},
      {{"/NL", "/LBANK.LOG"}, true},
      {{"-lBANK.LOG"}, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "BANK.LOG");
    Run(c.args);
    EXPECT_EQ(dir.Exists("BANK.LOG"), c.logged);
  }
}

TEST_F(DoorRun, PortOption) {
  const struct {
    std::vector<std::string> args;
    int fossil_port;
  } cases[] = {
      {{}, 0}, {{"/P2"}, 1}, {{"/P12"}, 0}, {{"/PX"}, 0}, {{"/P2", "/PX"}, 1},
  };
  for (const auto& c : cases) {
    Run(c.args);
    EXPECT_EQ(line.opened_port, c.fossil_port);
  }
}

TEST_F(DoorRun, NoCarrierRunsLocallyAndNeverInitialisesTheLine) {
  dir.Write("LASTUSER.BBS", UserBytes().Name("John Smith").str());
  Run({});
  EXPECT_EQ(line.initialised, 0);
  EXPECT_EQ(line.deinitialised, 0);
}

TEST_F(DoorRun, CarrierWithoutDriverAborts) {
  line.carrier = true;
  line.driver_present = false;
  EXPECT_EQ(Run({"/LBANK.LOG"}), 1);
  EXPECT_NE(console.screen.find(" It seems a fossil isn't loaded.. Aborting operations..\r\n"), std::string::npos);
  EXPECT_EQ(dir.Read("BANK.LOG"),
            "! 20 Dec 14:03:09 BNK  It seems a fossil isn't loaded..\r\n"
            "! 20 Dec 14:03:09 BNK  HoraSafe Abnormal Termination.\r\n"
            "\r\n");
}

TEST_F(DoorRun, CarrierInitialisesTheLineAndReleasesItAtTheEnd) {
  line.carrier = true;
  dir.Write("LASTUSER.BBS", UserBytes().Name("John Smith").str());
  Run({});
  EXPECT_EQ(line.initialised, 1);
  EXPECT_EQ(line.deinitialised, 1);
}

// A caller who hung up before the door began is a lost carrier at once: no
// minute is billed or taken out of the time online today, no account is
// opened, and the line is not prepared.
TEST_F(DoorRun, ACallerGoneBeforeTheStartIsALostCarrierThatChangesNothing) {
  line.hung_up = true;
  const std::string user = UserBytes().Name("John Smith").TimeRemaining(45).TimeOnToday(20).str();
  dir.Write("LASTUSER.BBS", user);
  EXPECT_EQ(Run({"/LBANK.LOG"}), 0);
  EXPECT_EQ(line.initialised, 0);
  EXPECT_EQ(dir.Read("LASTUSER.BBS"), user);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Horasafe.Dat"));
  EXPECT_EQ(dir.Read("BANK.LOG"),
            "! 20 Dec 14:03:09 BNK  John Smith - Lost Carrier in HoraSafe v2.14.\r\n"
            "\r\n");
  EXPECT_EQ(console.screen.find("Opening a new account"), std::string::npos);
}

TEST_F(DoorRun, RemoteCallerWithoutLastUserFileGetsNoUsageScreen) {
  line.carrier = true;
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(line.deinitialised, 1);
  EXPECT_EQ(console.screen.find(kUsageStart), std::string::npos);
}

}  // namespace
}  // namespace horasafe
