// Calls through the host in its local mode (build/hshost local), as a board
// runs them whose host takes every network caller under a telnet daemon: the
// daemon starts the board's login program (samples/horasafe-login, its three
// path lines set for the scratch board) on a pseudo-terminal in a session of
// its own; the login program holds the node, starts the host on that
// terminal, and runs VEDIRA once the host has ended; the host starts the door
// from its menu on the caller's terminal (HORASAFE_COM1=stdio). The test is
// the caller at the terminal, answering each prompt once it shows.
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/date_texts.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/terminal_session.hpp"
#include "util/date_arith.hpp"

namespace horasafe::testing {
namespace {

constexpr std::size_t kLongRecord = 460;
constexpr std::size_t kTimeOnTodayAt = 162;
constexpr std::size_t kLastCallAt = 192;
// The longest wait for a text on the screen, and for a call to end (the
// host's input timeout of a dropped caller included).
constexpr std::chrono::seconds kPromptWait{10};
constexpr std::chrono::seconds kCallWait{20};
// The host's exit codes: a caller logged off, nobody logged in.
constexpr int kLoggedOff = 5;
constexpr int kNobodyLoggedIn = 2;

// The records of etc/user.bbs, and the same holders' accounts in
// Horasafe.Dat (record 0 is its header; John's is the first account).
enum Holder : std::size_t { kSysop = 0, kJohn = 1, kMary = 2 };

// A day counted from today, on the machine's clock: YYYY-MM-DD and the host's
// packed date word.
struct Day {
  std::string text;
  std::uint16_t packed = 0;
};

Day DayFromToday(int days) {
  std::tm t = LocalNow();
  t.tm_mday += days;
  t.tm_hour = 12;
  const std::tm local = CarriedOver(t);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return {text, PackedDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900)};
}

// The minutes left the host showed, in their order.
std::vector<int> MinutesLeft(const std::string& plain) {
  static const std::regex kLeft(R"(You have (\d+) minutes left\.)");
  std::vector<int> minutes;
  for (auto it = std::sregex_iterator(plain.begin(), plain.end(), kLeft); it != std::sregex_iterator(); ++it) {
    minutes.push_back(std::stoi((*it)[1].str()));
  }
  return minutes;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether a screen names the node (its two digits, as a word of their own)
// and its IPC file, ipcXX.bbs: letter case aside, with time stamps and
// dates taken out first so that no digits of theirs count.
bool NamesNodeAndIpcFile(const std::string& screen, int node) {
  static const std::regex kStamps(R"(\d+:\d+(:\d+)?|\d{1,2} [A-Za-z]{3} \d{2,4})");
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string digits = {kHex[(node >> 4) & 0xF], kHex[node & 0xF]};
  const std::string file = "ipc" + digits + ".bbs";
  const std::string lower = Lower(screen);
  if (lower.find(file) == std::string::npos) return false;
  std::string rest = std::regex_replace(lower, kStamps, " ");
  for (std::size_t at = rest.find(file); at != std::string::npos; at = rest.find(file))
    rest.replace(at, file.size(), " ");
  return std::regex_search(rest, std::regex("\\b" + digits + "\\b"));
}

// Whether a line of the text names the holder and the minutes (as a number
// of their own).
bool LineNames(const std::string& text, const std::string& holder, int minutes) {
  const std::regex number("\\b" + std::to_string(minutes) + "\\b");
  std::istringstream lines(Plain(text));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(holder) != std::string::npos && std::regex_search(line, number)) return true;
  }
  return false;
}

// The caller at a terminal: each text is looked for after the one before.
class Caller {
 public:
  explicit Caller(TerminalSession& session) : session_(session) {}

  bool Sees(const std::string& text) {
    std::size_t found = std::string::npos;
    const bool seen = session_.ReadUntil(
        [&](const std::string& screen) {
          found = Plain(screen).find(text, mark_);
          return found != std::string::npos;
        },
        kPromptWait);
    EXPECT_TRUE(seen) << "never came: " << text << "\n" << Screen();
    if (seen) mark_ = found + text.size();
    return seen;
  }
  // Once the text shows, the keys a moment later: the door drops the keys
  // typed ahead of its menu and amount prompts.
  bool Answer(const std::string& after, const std::string& keys) { return Sees(after) && Type(keys); }
  bool Type(const std::string& keys) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    session_.Type(keys);
    return true;
  }
  std::string Screen() const { return Plain(session_.screen()); }

 private:
  TerminalSession& session_;
  std::size_t mark_ = 0;
};

// John Smith logs in by name and password, up to the host's menu.
bool LogIn(Caller& caller) {
  return caller.Answer("What is your name: ", "John Smith\r") && caller.Answer("Password: ", "secret\r") &&
         caller.Sees("Select: ");
}

// From the host's menu into the door, a deposit, and back at the menu.
bool Deposit(Caller& caller, int minutes) {
  return caller.Type("$") && caller.Answer("Q)uit ? ", "D") &&
         caller.Answer("Deposit how many ? ", std::to_string(minutes) + "\r") && caller.Answer("Q)uit ? ", "Q") &&
         caller.Sees("Select: ");
}

struct Finished {
  std::optional<int> status;  // the exit code; none when it did not end in time
  std::string screen;         // what the caller read, as plain text
};

// A board in a scratch folder: the host's control file and menu in etc/,
// its user file etc/user.bbs with Sam Sysop, John Smith and Mary Major in
// 460-byte records (each with hot keys, last called today), HSHOST.CFG, the
// door's HORASAFE.CFG, bin/max (the host's program: build/hshost in its
// local mode) and the login program.
class Board {
 public:
  struct Setup {
    std::string knobs = "minute=1\n";  // HSHOST.CFG
    std::string ipc_folder = "ipc";
    int input_timeout = 5;  // host minutes, of `minute` seconds each
    bool accounts = false;  // John and Mary with 5 minutes each as today's net
  };

  explicit Board(const Setup& setup) {
    const std::string build = BuildDir();
    // The host writes blanks in a menu's program line as underscores.
    if (build.find_first_of("_ ") != std::string::npos) ADD_FAILURE() << "the build folder has a _ or a blank";
    std::string control = "% The host's control file, as far as its local mode reads it.\n";
    control += "File Password etc/user\n";
    control += "Path IPC " + setup.ipc_folder + "\n";
    control += "Input Timeout " + std::to_string(setup.input_timeout) + "\n";
    control += "Local Input Timeout\n";
    dir_.Write("etc/max.ctl", control);
    dir_.Write("etc/menus.ctl", "ReRead Xtern_Run " + build + "/HoraSafe_/T%k_/P1 Normal \"$)Time Bank\"\n");
    dir_.Write("HSHOST.CFG", setup.knobs);
    dir_.Write("HORASAFE.CFG", "% The door's log.\nHORALOG HORASAFE.LOG\n");
    const std::string today = DayFromToday(0).text;
    std::vector<std::string> users = {"user", "etc/user.bbs"};
    for (const char* name : {"Sam Sysop", "John Smith", "Mary Major"}) {
      if (users.size() > 2) users.push_back("+");
      users.insert(users.end(), {"size=460", std::string("name=") + name, "options=1", "last_call=" + today});
    }
    WriteWithFixture(dir_, users);
    if (setup.accounts) {
      WriteWithFixture(dir_, {"bank", kBankFile, "+", "name=John Smith", "balance=20", "today_net=5",
                              "last_visit=" + TodayAtMidnight(), "+", "name=Mary Major", "balance=8", "today_net=5",
                              "last_visit=" + TodayAtMidnight()});
    }
    Script("bin/max", "#!/bin/sh\n# The host's program: the fixture host in its local mode.\nexec '" + build +
                          "/hshost' local \"$@\"\n");
    Script("horasafe-login", LoginProgram());
  }

  const ScratchDir& dir() const { return dir_; }
  std::string Users() const { return dir_.Read("etc/user.bbs"); }
  std::string User(Holder holder) const { return Users().substr(holder * kLongRecord, kLongRecord); }
  int TimeOnToday(Holder holder) const { return I16At(User(holder), kTimeOnTodayAt); }
  std::uint16_t LastCall(Holder holder) const {
    return static_cast<std::uint16_t>(I16At(User(holder), kLastCallAt) & 0xFFFF);
  }
  std::string Bank() const { return dir_.Read(kBankFile); }
  int TodayNet(Holder holder) const { return FieldOf(Bank(), holder, kTodayNetAt); }
  int Balance(Holder holder) const { return FieldOf(Bank(), holder, kBalanceAt); }
  // John's and Mary's figures, for a failure's message.
  std::string Figures() const {
    std::string text;
    for (const Holder holder : {kJohn, kMary}) {
      text += (holder == kJohn ? "John: net " : "; Mary: net ") + std::to_string(TodayNet(holder)) +
              ", time online today " + std::to_string(TimeOnToday(holder));
    }
    return text;
  }

  // The login program for node 2, as the telnet daemon starts it: nothing
  // in its environment but TERM (and PWD).
  std::unique_ptr<TerminalSession> ThroughLogin() const {
    return std::make_unique<TerminalSession>(dir_ / "horasafe-login", std::vector<std::string>{"2"}, "/",
                                             std::vector<std::string>{"TERM=vt100", "PWD=/"});
  }
  // The host started directly for node 2, as the login program starts it,
  // with no VEDIRA after it.
  std::unique_ptr<TerminalSession> HostAlone() const {
    return std::make_unique<TerminalSession>(
        dir_ / "bin/max", std::vector<std::string>{"etc/max", "-k", "-n2", "-j-", "-xj"}, dir_.path().string(),
        std::vector<std::string>{"TERM=vt100", "HORASAFE_COM1=stdio", "PATH=/usr/bin:/bin"});
  }
  // VEDIRA in the host's folder with the login program's arguments (and
  // `more`): its screen.
  ProgramResult Vedira(const std::vector<std::string>& more = {}) const {
    ProgramRun run;
    run.path = BuildDir() + "/VEDIRA";
    run.args = {"/BHorasafe.Dat", "/Uetc/user.bbs", "/LVEDIRA.LOG", "@ZIVARA.BAD", "$"};
    run.args.insert(run.args.end(), more.begin(), more.end());
    run.cwd = dir_.path().string();
    run.timeout = std::chrono::seconds(15);
    ProgramResult result = RunProgram(run);
    EXPECT_FALSE(result.timed_out) << "VEDIRA did not end";
    return result;
  }

 private:
  void Script(const std::string& name, const std::string& text) const {
    dir_.Write(name, text);
    ::chmod((dir_ / name).c_str(), 0755);
  }

  // samples/horasafe-login with its BBS, MAXIMUS and VEDIRA lines set for
  // this board; every other line as shipped.
  std::string LoginProgram() const {
    std::ifstream in(HORASAFE_LOGIN_PROGRAM);
    std::string text;
    std::string line;
    int set = 0;
    const std::pair<const char*, std::string> paths[] = {
        {"BBS=", dir_.path().string()}, {"MAXIMUS=", dir_ / "bin/max"}, {"VEDIRA=", BuildDir() + "/VEDIRA"}};
    while (std::getline(in, line)) {
      for (const auto& [name, path] : paths) {
        if (line.rfind(name, 0) != 0) continue;
        line = name + ("'" + path + "'");
        ++set;
      }
      text += line + "\n";
    }
    EXPECT_EQ(set, 3) << "samples/horasafe-login has no BBS, MAXIMUS or VEDIRA line to set";
    return text;
  }

  ScratchDir dir_;
};

// Plays a whole call, then waits for the program to end.
template <typename Play>
Finished Call(TerminalSession& session, Play play) {
  Caller caller(session);
  const bool played = play(caller);
  EXPECT_TRUE(played) << caller.Screen();
  Finished finished;
  finished.status = session.Wait(kCallWait);
  finished.screen = caller.Screen();
  EXPECT_TRUE(finished.status.has_value()) << "the call did not end\n" << finished.screen;
  return finished;
}

// A call that logs in and logs off at once.
Finished LoginAndGoodbye(TerminalSession& session) {
  return Call(session, [](Caller& c) { return LogIn(c) && c.Type("G"); });
}

// A deposit of 10 from the host's menu, and G.
Finished DepositOfTen(TerminalSession& session) {
  return Call(session, [](Caller& c) { return LogIn(c) && Deposit(c, 10) && c.Type("G"); });
}

class LocalHostCall : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"HoraSafe", "VEDIRA", "hshost", "hsfixture"}) {
      if (!std::filesystem::exists(BuildDir() + "/" + program)) GTEST_FAIL() << "build/" << program << " is missing";
    }
  }
};

// The door moves the host's time by the deposit, and the login program's
// VEDIRA books it once the host has written the caller's record: the next
// login on the node has the 10 minutes fewer.
TEST_F(LocalHostCall, ADepositIsBookedBeforeTheNodesNextLogin) {
  const Board board({});
  const auto session = board.ThroughLogin();
  const Finished call = DepositOfTen(*session);
  EXPECT_EQ(call.status, kLoggedOff);
  EXPECT_EQ(MinutesLeft(call.screen), (std::vector<int>{60, 50})) << call.screen;
  EXPECT_EQ(board.TimeOnToday(kJohn), 10);
  EXPECT_EQ(board.Balance(kJohn), 10);
  EXPECT_EQ(board.TodayNet(kJohn), 0) << "VEDIRA has booked the deposit";
  for (const char* left : {"ipc/ipc02.bbs", "active02.bbs"}) EXPECT_FALSE(board.dir().Exists(left)) << left;

  const auto next = board.ThroughLogin();
  const Finished again = LoginAndGoodbye(*next);
  EXPECT_EQ(again.status, kLoggedOff);
  EXPECT_EQ(MinutesLeft(again.screen), std::vector<int>{50}) << again.screen;
  EXPECT_EQ(board.TimeOnToday(kJohn), 10);
}

// The door on the stdio seat has the caller's terminal as its standard
// error: the reports meant for the sysop (here the new bank data file it
// creates) must not reach the caller.
TEST_F(LocalHostCall, TheCallerReadsNoReportMeantForTheSysop) {
  const Board board({});
  ASSERT_FALSE(board.dir().Exists(kBankFile));
  const auto session = board.ThroughLogin();
  const Finished call = DepositOfTen(*session);
  EXPECT_EQ(call.status, kLoggedOff);
  EXPECT_EQ(call.screen.find("HoraSafe: "), std::string::npos) << call.screen;
  EXPECT_EQ(board.Balance(kJohn), 10);
}

// Between the caller's connect and the password, the host holds the
// caller's record as it read it at the name prompt, and nothing on disk
// names the caller yet: a VEDIRA run then books nobody, and says which node
// and file held it back. Whether the caller then drops at the password
// prompt or at the menu, with the hang-up ignored the host ends by itself
// after its input timeout, and the login program's VEDIRA books both
// holders' minutes: nothing is lost.
TEST_F(LocalHostCall, NoMinuteIsBookedInTheLoginWindowNorLost) {
  struct Case {
    const char* drops;
    bool logs_in;
    int status;
  };
  for (const Case& c :
       {Case{"at the password prompt", false, kNobodyLoggedIn}, Case{"at the menu", true, kLoggedOff}}) {
    SCOPED_TRACE(c.drops);
    Board::Setup setup;
    setup.accounts = true;
    setup.input_timeout = 3;
    const Board board(setup);
    const std::string users = board.Users();
    const std::string bank = board.Bank();
    const auto session = board.ThroughLogin();
    Caller caller(*session);
    ASSERT_TRUE(caller.Answer("What is your name: ", "John Smith\r"));
    ASSERT_TRUE(caller.Sees("Password: "));
    EXPECT_TRUE(board.dir().Exists("ipc/ipc02.bbs"));
    EXPECT_FALSE(board.dir().Exists("active02.bbs"));

    const ProgramResult window = board.Vedira();
    EXPECT_TRUE(board.Bank() == bank && board.Users() == users) << "nobody is booked: " << board.Figures();
    EXPECT_TRUE(NamesNodeAndIpcFile(window.out, 2)) << window.out;

    if (c.logs_in) {
      session->Type("secret\r");
      ASSERT_TRUE(caller.Sees("Select: "));
      EXPECT_TRUE(board.dir().Exists("active02.bbs"));
    }
    session->HangUp();
    const std::optional<int> status = session->Wait(kCallWait);
    EXPECT_EQ(status, c.status);
    for (const char* left : {"ipc/ipc02.bbs", "active02.bbs"}) EXPECT_FALSE(board.dir().Exists(left)) << left;
    EXPECT_EQ(board.TimeOnToday(kJohn), 5);
    EXPECT_EQ(board.TimeOnToday(kMary), 5);
    EXPECT_EQ(board.TodayNet(kJohn), 0);
    EXPECT_EQ(board.TodayNet(kMary), 0);
  }
}

// An IPC file that a crashed host left at its name prompt looks to VEDIRA as
// a login window does: nobody is booked, and the screen names the node and
// the file, in the IPC folder VEDIRA looks in by default (ipc in the host's
// folder) or the one /I names.
TEST_F(LocalHostCall, ACrashedNodesIpcFileIsNamed) {
  struct Case {
    const char* folder;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"ipc", {}}, Case{"nodes", {"/Inodes"}}}) {
    SCOPED_TRACE(c.folder);
    Board::Setup setup;
    setup.accounts = true;
    setup.ipc_folder = c.folder;
    const Board board(setup);
    board.dir().Write(std::string(c.folder) + "/ipc03.bbs", "");
    const std::string users = board.Users();
    const std::string bank = board.Bank();
    const ProgramResult run = board.Vedira(c.args);
    EXPECT_TRUE(NamesNodeAndIpcFile(run.out, 3)) << run.out;
    EXPECT_TRUE(board.Bank() == bank && board.Users() == users) << "nobody is booked: " << board.Figures();
  }
}

// The 23:57 and 00:05 calls: a deposit of 9 on the host's day D whose
// booking has not happened when the caller logs in again on D+1. The host
// starts the new day at that login (the time online today back to 0, the
// last-call date D+1); VEDIRA then clears the 9 without charging them to the
// new day and says so, and the next call of D+1 has the whole limit.
TEST_F(LocalHostCall, AnUnbookedDepositOfYesterdayIsNotChargedToTheNewDay) {
  const Day today = DayFromToday(0);
  Board::Setup setup;
  setup.knobs = "limit=61\nminute=1\ndate=" + today.text + "\n";
  const Board board(setup);

  const auto late = board.HostAlone();
  const Finished d = Call(*late, [](Caller& c) { return LogIn(c) && Deposit(c, 9) && c.Type("G"); });
  EXPECT_EQ(d.status, kLoggedOff);
  EXPECT_EQ(MinutesLeft(d.screen), (std::vector<int>{61, 52})) << d.screen;
  EXPECT_EQ(board.TodayNet(kJohn), 9) << "no VEDIRA after this call";
  EXPECT_EQ(board.TimeOnToday(kJohn), 0);

  // The day after the deposit's, whenever the clock passes midnight: the
  // door has written the visit's day already.
  const Day tomorrow = DayFromToday(1);
  board.dir().Write("HSHOST.CFG", "limit=61\nminute=1\ndate=" + tomorrow.text + "\n");
  const auto early = board.HostAlone();
  const Finished next_day = LoginAndGoodbye(*early);
  EXPECT_EQ(next_day.status, kLoggedOff);
  EXPECT_EQ(MinutesLeft(next_day.screen), std::vector<int>{61}) << next_day.screen;
  EXPECT_EQ(board.LastCall(kJohn), tomorrow.packed) << "the host started the new day";
  EXPECT_EQ(board.TimeOnToday(kJohn), 0);

  const ProgramResult run = board.Vedira();
  EXPECT_EQ(board.TimeOnToday(kJohn), 0) << "the 9 minutes of D are not charged to D+1";
  EXPECT_EQ(board.TodayNet(kJohn), 0) << "and they are cleared";
  EXPECT_EQ(board.Balance(kJohn), 9);
  EXPECT_TRUE(LineNames(run.out, "John Smith", 9)) << run.out;
  EXPECT_TRUE(LineNames(board.dir().Read("VEDIRA.LOG"), "John Smith", 9)) << board.dir().Read("VEDIRA.LOG");

  const auto third = board.ThroughLogin();
  const Finished again = LoginAndGoodbye(*third);
  EXPECT_EQ(again.status, kLoggedOff);
  EXPECT_EQ(MinutesLeft(again.screen), std::vector<int>{61}) << again.screen;
}

}  // namespace
}  // namespace horasafe::testing
