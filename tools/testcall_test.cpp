// horasafe-testcall as a sysop runs it after installing: the door and the
// tool in a prefix's bin/ and the samples in its share/horasafe/ (and no
// share/doc). Test calls at the console and over telnet on a scratch board
// (removed afterwards) or on a board that is kept, as node 0 or another
// node, and the boards and command lines it refuses without starting the
// door.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/user_record.hpp"
#include "platform/file_lock.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tools/record_fields.hpp"
#include "util/text.hpp"

namespace horasafe::testing {
namespace {

namespace fs = std::filesystem;

// A deposit of 10 minutes, then Q, typed ahead at the console.
constexpr char kDepositTen[] = "D\r10\rQ\r";

// The programs as the install lays them out, in a prefix of their own.
class Installed {
 public:
  explicit Installed(bool with_door = true) {
    fs::create_directories(prefix_.path() / "bin");
    fs::copy_file(BuildDir() + "/horasafe-testcall", tool());
    if (with_door) fs::copy_file(BuildDir() + "/HoraSafe", prefix_.path() / "bin" / "HoraSafe");
    const fs::path samples = prefix_.path() / "bin" / HORASAFE_SAMPLES_FROM_BIN;
    fs::create_directories(samples);
    for (const char* sample : {"HORASAFE.CFG", "HORASAFE.HLP"}) {
      fs::copy_file(fs::path(HORASAFE_SAMPLES_DIR) / sample, samples / sample);
    }
  }
  std::string tool() const { return (prefix_.path() / "bin" / "horasafe-testcall").string(); }

 private:
  ScratchDir prefix_;
};

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Sample(const std::string& name) { return FileText(fs::path(HORASAFE_SAMPLES_DIR) / name); }

// A test call: the tool with the keys typed at the console, its scratch
// boards in tmp/tmp, named by a symbolic link as TMPDIR (as /tmp is on some
// systems).
ProgramResult TestCall(const Installed& installed, const ScratchDir& tmp, const std::vector<std::string>& args,
                       const std::string& keys = "Q\r") {
  tmp.Write("keys", keys);
  ProgramRun run;
  run.path = installed.tool();
  run.args = args;
  run.cwd = tmp.path().string();
  run.env = {"TMPDIR=" + (tmp.path() / "tmp-link").string()};
  if (!fs::exists(tmp.path() / "tmp")) {
    fs::create_directories(tmp.path() / "tmp");
    fs::create_directory_symlink("tmp", tmp.path() / "tmp-link");
  }
  run.stdin_path = tmp / "keys";
  run.timeout = std::chrono::seconds(30);
  return RunProgram(run);
}

bool EmptyFolder(const fs::path& folder) { return fs::is_empty(folder); }

UserRecord RecordIn(const std::string& bytes) {
  UserRecord record;
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), record.capacity())),
            record.data());
  return record;
}

// At the console on a scratch board: the sample configuration holds (its
// free minutes for a new account, its log), the log is shown, and the
// board is gone afterwards.
TEST(TestCall, AtTheConsoleOnAScratchBoard) {
  Installed installed;
  ScratchDir tmp;
  const ProgramResult r = TestCall(installed, tmp, {}, kDepositTen);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string shown = Plain(r.out);
  EXPECT_NE(shown.find("horasafe-testcall: a test call for Test Caller with 60 minutes left"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Welcome to the Time Bank `Test Caller'."), std::string::npos) << shown;
  EXPECT_NE(shown.find("== the log of the call, HORASAFE.LOG:"), std::string::npos) << shown;
  const std::vector<std::string> log = LogLines(r.out.substr(r.out.find("HORASAFE.LOG:\n") + 14));
  EXPECT_TRUE(HasLine(log, "+ BNK  Creating a New Bank Account? Balance = 10.")) << shown;
  EXPECT_TRUE(HasLine(log, "= BNK  Deposits 10 min. Time Remaining = 50, Balance = 20.")) << shown;
  EXPECT_NE(shown.find("horasafe-testcall: the door ended with exit code 0"), std::string::npos) << shown;
  EXPECT_TRUE(EmptyFolder(tmp.path() / "tmp")) << "the scratch board was left behind";
}

// On a board that is kept: made for the call with the samples, the caller's
// record written back by the door, and a second call for the same caller on
// it (the record is the test call's own).
TEST(TestCall, OnABoardThatIsKept) {
  Installed installed;
  ScratchDir tmp;
  const std::string board = tmp / "board";
  const std::vector<std::string> args = {"--board", board, "--name", "Jane Doe", "--minutes=30"};
  ProgramResult r = TestCall(installed, tmp, args, kDepositTen);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(FileText(fs::path(board) / "HORASAFE.CFG"), Sample("HORASAFE.CFG"));
  EXPECT_EQ(FileText(fs::path(board) / "HORASAFE.HLP"), Sample("HORASAFE.HLP"));
  UserRecord record = RecordIn(FileText(fs::path(board) / "Lastuser.Bbs"));
  EXPECT_EQ(record.UserName(), "Jane Doe");
  EXPECT_EQ(record.TimeRemaining(), 20);
  EXPECT_TRUE(fs::exists(fs::path(board) / "Horasafe.Dat"));
  EXPECT_NE(Plain(r.out).find("the board's files are in " + board), std::string::npos) << r.out;

  r = TestCall(installed, tmp, args);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  record = RecordIn(FileText(fs::path(board) / "Lastuser.Bbs"));
  EXPECT_EQ(record.TimeRemaining(), 30);
  EXPECT_NE(Plain(r.out).find("20 Minutes on Account."), std::string::npos) << Plain(r.out);
  EXPECT_TRUE(EmptyFolder(tmp.path() / "tmp"));
}

// A board with a configuration of its own keeps it, and the caller's record
// goes to the last-user file it names there, in whatever case the file has.
TEST(TestCall, TheBoardsOwnConfigurationHolds) {
  Installed installed;
  ScratchDir tmp;
  const std::string config = "USER_FILE Lastus05.Bbs\r\nNEWACCOUNT 7\r\n";
  tmp.Write("board/horasafe.cfg", config);
  const ProgramResult r = TestCall(installed, tmp, {"--board", tmp / "board"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(tmp.Read("board/horasafe.cfg"), config);
  EXPECT_FALSE(tmp.Exists("board/HORASAFE.HLP")) << "the sample help text came with no sample configuration";
  EXPECT_FALSE(tmp.Exists("board/Lastuser.Bbs"));
  EXPECT_EQ(RecordIn(tmp.Read("board/LASTUS05.BBS")).UserName(), "Test Caller");
  EXPECT_NE(Plain(r.out).find("7 Minutes on Account."), std::string::npos) << Plain(r.out);
}

const std::string kJohn = UserRecordBytes({{"name", "John Smith"}, {"time_remaining", "45"}});

// The names of the last-user files in a board's folder.
std::vector<std::string> LastUserFiles(const fs::path& board) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(board)) {
    const std::string name = entry.path().filename().string();
    if (UpperCase(name).starts_with("LASTUS")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --task N: the caller's record goes to the node's last-user file, named as
// the door names it for /TN (the door, started with /TN, reads it and writes
// it back), or to that file as the host wrote it, in whatever case; node 0's
// file with another caller in it is left alone.
TEST(TestCall, AsANode) {
  struct Case {
    const char* task;
    std::string config;     // the board's HORASAFE.CFG; empty: the samples
    std::string host_file;  // a last-user file there before, with the test caller's record
    std::string entry;      // the file the record goes to
  };
  const std::vector<Case> cases = {
      {"2", "", "", "Lastus02.BBS"},
      {"0", "", "", "Lastuser.Bbs"},
      {"10", "", "", "Lastus0A.BBS"},
      {"255", "", "", "LastusFF.BBS"},
      {"1", "", "LASTUS01.BBS", "LASTUS01.BBS"},
      {"5", "USER_FILE LASTUSER.BBS\r\nNEWACCOUNT 7\r\n", "", "LASTUS05.BBS"},
  };
  Installed installed;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--task ") + c.task);
    ScratchDir tmp;
    const fs::path board = tmp.path() / "board";
    if (!c.config.empty()) tmp.Write("board/HORASAFE.CFG", c.config);
    if (!c.host_file.empty()) {
      tmp.Write("board/" + c.host_file, UserRecordBytes({{"name", "Test Caller"}, {"time_remaining", "5"}}));
    }
    // Node 0's caller, who is not the test caller, unless node 0 is called.
    const bool node_zero = std::string(c.task) == "0";
    if (!node_zero) tmp.Write("board/LASTUSER.BBS", kJohn);
    const ProgramResult r = TestCall(installed, tmp, {"--board", board.string(), "--task", c.task}, kDepositTen);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string shown = Plain(r.out);
    EXPECT_NE(shown.find("with 60 minutes left on node " + std::string(c.task) + " (" + c.entry + "), on the board"),
              std::string::npos)
        << shown;
    const UserRecord record = RecordIn(FileText(board / c.entry));
    EXPECT_EQ(record.UserName(), "Test Caller");
    EXPECT_EQ(record.TimeRemaining(), 50) << "the door did not take the deposit from that file";
    std::vector<std::string> expected = {c.entry};
    if (!node_zero) expected.push_back("LASTUSER.BBS");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(LastUserFiles(board), expected);
    if (!node_zero) {
      EXPECT_EQ(tmp.Read("board/LASTUSER.BBS"), kJohn);
    }
  }
}

// A node whose last-user file a door holds has a caller on it: the tool
// writes nothing there, even when the record has the test caller's name.
TEST(TestCall, LeavesANodeInUseAlone) {
  Installed installed;
  ScratchDir tmp;
  const std::string held = UserRecordBytes({{"name", "Test Caller"}, {"time_remaining", "33"}});
  tmp.Write("board/LASTUS03.BBS", held);
  const UniqueFd fd(open((tmp / "board/LASTUS03.BBS").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(fd);
  auto lock = FileLock::Take(fd.get(), LockKind::Exclusive, std::chrono::milliseconds(0));
  ASSERT_TRUE(lock);
  const ProgramResult r = TestCall(installed, tmp, {"--board", tmp / "board", "--task", "3"});
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("`LASTUS03.BBS' in the board is in use by a door: a caller is on that node; not written over"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "") << "a call was made";
  EXPECT_EQ(tmp.Read("board/LASTUS03.BBS"), held);
  EXPECT_FALSE(tmp.Exists("board/Horasafe.Dat"));
}

// Boards the tool leaves as they are, without starting the door: what the
// board holds before, and what must still be so afterwards.
struct Refusal {
  const char* what;
  std::function<void(const ScratchDir&)> set_up;  // the board is tmp/board
  const char* report;
  std::function<void(const ScratchDir&)> unchanged;
  std::vector<std::string> more_args = {};  // after --board tmp/board
};

TEST(TestCall, RefusesBoardsItWouldHarm) {
  const std::vector<Refusal> refusals = {
      {"another caller's record in the last-user file",
       [](const ScratchDir& tmp) { tmp.Write("board/LASTUSER.BBS", kJohn); },
       "holds the record of another caller (`John Smith')",
       [](const ScratchDir& tmp) { EXPECT_EQ(tmp.Read("board/LASTUSER.BBS"), kJohn); }},
      {"a last-user file that links out of the board",
       [](const ScratchDir& tmp) {
         tmp.Write("outside", "a file of someone else's");
         tmp.Write("board/.keep", "");
         fs::create_symlink(tmp / "outside", tmp / "board/LASTUSER.BBS");
       },
       "is not a plain file",
       [](const ScratchDir& tmp) { EXPECT_EQ(tmp.Read("outside"), "a file of someone else's"); }},
      {"a last-user file that is a folder",
       [](const ScratchDir& tmp) { fs::create_directories(tmp / "board/lastuser.bbs"); }, "is not a plain file",
       [](const ScratchDir& tmp) { EXPECT_TRUE(fs::is_directory(tmp / "board/lastuser.bbs")); }},
      {"a configuration that names a last-user file in another folder",
       [&](const ScratchDir& tmp) {
         fs::create_directories(tmp / "host");
         tmp.Write("board/HORASAFE.CFG", "USER_FILE " + (tmp / "host/LASTUSER.BBS") + "\r\n");
       },
       "which is not in the board's folder itself",
       [](const ScratchDir& tmp) { EXPECT_TRUE(EmptyFolder(tmp.path() / "host")); }},
      {"two spellings of the last-user file",
       [](const ScratchDir& tmp) {
         tmp.Write("board/LASTUSER.BBS", "");
         tmp.Write("board/Lastuser.Bbs", kJohn);
       },
       "differ only in letter case",
       [](const ScratchDir& tmp) {
         EXPECT_EQ(tmp.Read("board/LASTUSER.BBS"), "");
         EXPECT_EQ(tmp.Read("board/Lastuser.Bbs"), kJohn);
       }},
      {"a board that is a file", [](const ScratchDir& tmp) { tmp.Write("board", "not a folder"); }, "is not a folder",
       [](const ScratchDir& tmp) { EXPECT_EQ(tmp.Read("board"), "not a folder"); }},
      {"another caller's record in the node's last-user file",
       [](const ScratchDir& tmp) { tmp.Write("board/lastus02.bbs", kJohn); },
       "`lastus02.bbs' in the board holds the record of another caller (`John Smith')",
       [](const ScratchDir& tmp) { EXPECT_EQ(tmp.Read("board/lastus02.bbs"), kJohn); },
       {"--task", "2"}},
  };
  Installed installed;
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    ScratchDir tmp;
    refusal.set_up(tmp);
    std::vector<std::string> args = {"--board", tmp / "board"};
    args.insert(args.end(), refusal.more_args.begin(), refusal.more_args.end());
    const ProgramResult r = TestCall(installed, tmp, args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(refusal.report), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "a call was made";
    EXPECT_FALSE(tmp.Exists("board/Horasafe.Dat"));
    EXPECT_FALSE(tmp.Exists("board/HORASAFE.HLP")) << "the samples were copied all the same";
    refusal.unchanged(tmp);
  }
}

// Command lines: what each shows, and the exit code; a wrong one makes no
// board and starts no door.
TEST(TestCall, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string shown;  // on standard output for exit code 0, else standard error
  };
  const std::vector<Case> cases = {
      {{"--help"},
       0,
       "Usage: horasafe-testcall [--board DIR] [--task N] [--name NAME] [--minutes N] [--telnet PORT]\n"},
      {{"--version"}, 0, "horasafe-testcall v2.14\n"},
      {{"--minutes", "1441"}, 2, "--minutes `1441': a number of minutes from 0 to 1440"},
      {{"--minutes", "-1"}, 2, "--minutes `-1'"},
      {{"--minutes=ten"}, 2, "--minutes `ten'"},
      {{"--telnet", "65536"}, 2, "--telnet `65536': a port from 0 to 65535"},
      {{"--task", "256"}, 2, "--task `256': a node number from 0 to 255"},
      {{"--task", "-1"}, 2, "--task `-1': a node number from 0 to 255"},
      {{"--task=0x10"}, 2, "--task `0x10'"},
      {{"--task"}, 2, "--task needs a value"},
      {{"--name", ""}, 2, "--name `': a name is 1 to 35 characters"},
      {{"--name", "   "}, 2, "a name is 1 to 35 characters, not only blanks"},
      {{"--name", std::string(36, 'x')}, 2, "a name is 1 to 35 characters"},
      {{"--name", "Esc\x1b[2Jape"}, 2, "no control characters"},
      {{"--board"}, 2, "--board needs a value"},
      {{"--board="}, 2, "--board needs a folder"},
      {{"--bored", "x"}, 2, "unknown argument `--bored'"},
      {{"?"}, 2, "unknown argument `?'\nTry `horasafe-testcall --help'."},
  };
  Installed installed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    ScratchDir tmp;
    const ProgramResult r = TestCall(installed, tmp, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    const std::string& shown = c.exit_code == 0 ? r.out : r.err;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_TRUE(EmptyFolder(tmp.path() / "tmp"));
    if (c.exit_code != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// Without a door beside it, the tool takes the first on PATH in a folder
// named by an absolute path: never one in the board's folder or the current
// one by a relative PATH entry.
TEST(TestCall, FindsTheDoorOnlyWhereItShould) {
  Installed without_door(false);
  ScratchDir tmp;
  fs::create_directories(tmp.path() / "tmp");
  fs::copy_file(BuildDir() + "/HoraSafe", tmp / "HoraSafe");
  tmp.Write("keys", "Q\r");
  ProgramRun run;
  run.path = without_door.tool();
  run.cwd = tmp.path().string();
  run.env = {"TMPDIR=" + (tmp.path() / "tmp").string(), "PATH=.:bin:"};
  run.stdin_path = tmp / "keys";
  ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("no HoraSafe beside"), std::string::npos) << r.err;

  run.env = {"TMPDIR=" + (tmp.path() / "tmp").string(), "PATH=.:" + tmp.path().string()};
  r = RunProgram(run);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("; the door " + (tmp / "HoraSafe")), std::string::npos) << r.out;
}

// What has come on a socket within the time; empty once the other end is
// gone and nothing came.
std::string Receive(int fd, std::chrono::milliseconds within) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(within.count())) <= 0) return "";
  char buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// Over telnet: the tool says where it listens, the first caller who
// connects gets the door, and the tool ends with the call. The caller
// presses Q and Enter once the menu is out, again after a pause without news (a key
// that came before the menu was out is dropped).
TEST(TestCall, OverTelnet) {
  Installed installed;
  ScratchDir tmp;
  ScratchDir screen;
  fs::create_directories(tmp.path() / "tmp");
  const std::string name(35, 'N');
  ProgramRun run;
  run.path = installed.tool();
  run.args = {"--telnet", "0", "--name", name};
  run.env = {"TMPDIR=" + (tmp.path() / "tmp").string()};
  run.stdout_path = screen / "out";
  run.timeout = std::chrono::seconds(30);
  ProgramResult result;
  std::thread tool([&] { result = RunProgram(run); });

  const std::string ready = "horasafe-testcall: listening on 127.0.0.1 port ";
  int port = 0;
  for (int i = 0; i < 1000 && port == 0; ++i) {
    const std::string out = screen.Read("out");
    if (out.starts_with(ready) && out.find('\n') != std::string::npos) port = std::stoi(out.substr(ready.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(port, 0) << "the tool does not listen: " << screen.Read("out");

  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::string received;
  bool pressed = false;
  for (int quiet = 0; quiet < 20;) {
    const std::string data = Receive(caller, std::chrono::milliseconds(500));
    if (data.empty()) {
      ++quiet;
      if (pressed && quiet % 2 == 0) send(caller, "Q\r", 2, MSG_NOSIGNAL);
      char probe;
      if (recv(caller, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) break;  // the door hung up
      continue;
    }
    received += data;
    if (!pressed && Plain(received).find("Q)uit ? ") != std::string::npos) {
      send(caller, "Q\r", 2, MSG_NOSIGNAL);
      pressed = true;
    }
  }
  close(caller);
  tool.join();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(Plain(received).find("Welcome to the Time Bank `" + name + "'."), std::string::npos) << Plain(received);
  const std::string out = Plain(screen.Read("out"));
  EXPECT_NE(out.find("horasafe-testcall: the door ended with exit code 0"), std::string::npos) << out;
  EXPECT_TRUE(EmptyFolder(tmp.path() / "tmp"));
}

}  // namespace
}  // namespace horasafe::testing
