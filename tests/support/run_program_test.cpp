// The runner the end-to-end tests start the built programs with, tried on
// /bin/sh: what it hands the child, what it reads back, and that a child
// that misbehaves fails its test instead of hanging it.
#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"

namespace horasafe::testing {
namespace {

using namespace std::chrono_literals;

ProgramRun Shell(const std::string& script) {
  ProgramRun run;
  run.path = "/bin/sh";
  run.args = {"-c", script};
  run.timeout = 10s;
  return run;
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Whether a process has gone (or is only waiting to be reaped by whoever
// inherited it), waiting up to two seconds for it to go.
bool Gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t name_end = text.rfind(')');
    if (name_end != std::string::npos && text.compare(name_end, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Every case checks that the runner left no descriptor of its own open and
// no child unreaped, whatever the child did.
class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptors_before_ = OpenDescriptors(); }
  void TearDown() override {
    EXPECT_EQ(OpenDescriptors(), descriptors_before_);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }

 private:
  std::size_t descriptors_before_ = 0;
};

TEST_F(RunProgramTest, HowTheChildEndedIsReported) {
  struct Case {
    const char* script;
    bool exited;
    int exit_code;
    int signal;
  };
  for (const Case& c : {Case{"exit 0", true, 0, 0}, Case{"exit 3", true, 3, 0},
                        Case{"kill -TERM $$", false, -1, SIGTERM}, Case{"kill -KILL $$", false, -1, SIGKILL}}) {
    const ProgramResult r = RunProgram(Shell(c.script));
    EXPECT_EQ(r.exited, c.exited) << c.script;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r.signal, c.signal) << c.script;
    EXPECT_FALSE(r.timed_out) << c.script;
  }
}

TEST_F(RunProgramTest, MuchOutputOnOneStreamDoesNotStopTheOther) {
  // Far more than a pipe holds, on one stream, before a line on the other.
  const std::string line(63, '7');
  const std::string lots = "i=0; while [ $i -lt 4096 ]; do echo " + line + " >&%; i=$((i+1)); done; echo done >&#";
  const std::size_t lots_size = 4096 * (line.size() + 1);
  for (const bool errors_first : {true, false}) {
    std::string script = lots;
    script.replace(script.find('%'), 1, errors_first ? "2" : "1");
    script.replace(script.find('#'), 1, errors_first ? "1" : "2");
    const ProgramResult r = RunProgram(Shell(script));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ((errors_first ? r.err : r.out).size(), lots_size);
    EXPECT_EQ(errors_first ? r.out : r.err, "done\n");
  }
}

TEST_F(RunProgramTest, AChildPastItsTimeIsKilledWithWhatItStarted) {
  struct Case {
    const char* what;
    const char* script;  // prints the pid of a sleep it started
    bool exited;
  };
  for (const Case& c :
       {Case{"the child itself waits", "sleep 30 & echo $!; wait", false},
        Case{"the child ends, but what it started holds its output open", "sleep 30 & echo $!", true}}) {
    ProgramRun run = Shell(c.script);
    run.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult r = RunProgram(run);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
    EXPECT_TRUE(r.timed_out) << c.what;
    EXPECT_EQ(r.exited, c.exited) << c.what;
    if (!c.exited) {
      EXPECT_EQ(r.signal, SIGKILL) << c.what;
    }
    ASSERT_FALSE(r.out.empty()) << c.what;
    EXPECT_TRUE(Gone(std::stoi(r.out))) << c.what << ": the sleep it started is still running";
  }
}

// A kill at a chosen moment ends a child still running then, with what it
// started and without a time-out; a child that has ended by then is left
// as it ended.
TEST_F(RunProgramTest, AKillAfterAGivenTimeEndsOnlyAChildStillRunning) {
  ProgramRun slow = Shell("sleep 30 & echo $!; wait");
  slow.kill_after = 50ms;
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult killed = RunProgram(slow);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(killed.timed_out);
  EXPECT_EQ(killed.signal, SIGKILL);
  ASSERT_FALSE(killed.out.empty());
  EXPECT_TRUE(Gone(std::stoi(killed.out)));

  ProgramRun quick = Shell("exit 4");
  quick.kill_after = 2s;
  const ProgramResult ended = RunProgram(quick);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.exit_code, 4);
}

TEST_F(RunProgramTest, TheChildGetsItsFolderArgumentsEnvironmentAndInput) {
  ScratchDir dir;
  dir.Write("KEYS", std::string("Q\r\n"));
  ProgramRun run = Shell(R"(cat; printf '%s|' "$0" "$1" "$HORASAFE_A" "$HOME"; pwd -P)");
  run.args.insert(run.args.end(), {"name", "two words"});
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_A=a=b", "HOME=/nowhere"};
  run.stdin_path = dir / "KEYS";
  const ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Q\r\nname|two words|a=b|/nowhere|" + std::filesystem::canonical(dir.path()).string() + "\n");

  // Without an input file of its own, standard input is empty.
  EXPECT_EQ(RunProgram(Shell("wc -c")).out, "0\n");
}

TEST_F(RunProgramTest, StandardOutputSentToAFileInstead) {
  ScratchDir dir;
  dir.Write("SCREEN", std::string("what an earlier run left, longer than this one"));
  ProgramRun run = Shell("echo screen; echo errors >&2");
  run.stdout_path = dir / "SCREEN";
  const ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "errors\n");
  EXPECT_EQ(dir.Read("SCREEN"), "screen\n");
}

TEST_F(RunProgramTest, ASocketHandedOverAsDescriptor3AndItsOtherEndWatched) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  // The child closes its own output first, then writes a mebibyte, more than
  // the socket holds, just before it ends: the socket is read for as long as
  // the child runs, and what is still in it when the child has ended is read
  // too.
  ProgramRun run = Shell(
      "s=0123456789abcdef; for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do s=$s$s; done; "
      "exec >&- 2>&-; printf %s \"$s\" >&3");
  run.descriptors = {ChildDescriptor::Give(3, sockets[0])};
  std::string seen;
  run.watched = {{sockets[1], [&](std::string_view bytes) { seen.append(bytes); }}};
  const ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(seen.size(), 1u << 20);
  EXPECT_EQ(seen.substr(seen.size() - 16), "0123456789abcdef");
  EXPECT_TRUE(fcntl(sockets[0], F_GETFD) != -1) << "the test's own descriptor was closed";
  ::close(sockets[0]);
  ::close(sockets[1]);
}

TEST_F(RunProgramTest, DescriptorsHandedOverAtEachOthersNumbers) {
  // The child's descriptor a gets what the test has as b, and b what it has
  // as a: putting one in place must not close the other first.
  int a[2];
  int b[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
  ProgramRun run = Shell("printf one > /proc/self/fd/" + std::to_string(a[1]) + "; printf two > /proc/self/fd/" +
                         std::to_string(b[1]));
  run.descriptors = {ChildDescriptor::Give(a[1], b[1]), ChildDescriptor::Give(b[1], a[1])};
  const ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ::close(a[1]);
  ::close(b[1]);
  char buffer[16];
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(::read(a[0], buffer, sizeof buffer))), "two");
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(::read(b[0], buffer, sizeof buffer))), "one");
  ::close(a[0]);
  ::close(b[0]);
}

TEST_F(RunProgramTest, ADescriptorTheTestHasOpenIsClosedInTheChild) {
  // An open descriptor the child would inherit, were it not closed for it.
  const int inherited = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(inherited, 0);
  const std::string probe =
      "if [ -e /proc/self/fd/" + std::to_string(inherited) + " ]; then echo open; else echo closed; fi";
  EXPECT_EQ(RunProgram(Shell(probe)).out, "open\n");
  ProgramRun run = Shell(probe);
  run.descriptors = {ChildDescriptor::Closed(inherited)};
  EXPECT_EQ(RunProgram(run).out, "closed\n");
  ::close(inherited);
}

TEST_F(RunProgramTest, TheFileSizeLimitIsTheChildsAndSoIsWhatAWritePastItDoes) {
  struct Case {
    const char* what;
    const char* script;
    bool exited;
    int signal;
    std::string out;
  };
  struct sigaction ours {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &ours), 0);
  if (ours.sa_handler == SIG_IGN) GTEST_SKIP() << "the tests were started with SIGXFSZ ignored";
  for (const Case& c :
       {Case{"SIGXFSZ as it comes", "printf 0123456789 > LOG; echo after", false, SIGXFSZ, ""},
        Case{"SIGXFSZ ignored", "trap '' XFSZ; printf 0123456789 > LOG || echo refused", true, 0, "refused\n"}}) {
    ScratchDir dir;
    ProgramRun run = Shell(c.script);
    run.cwd = dir.path().string();
    run.file_size_limit = 4;
    const ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.exited, c.exited) << c.what;
    EXPECT_EQ(r.signal, c.signal) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(dir.Read("LOG"), "0123") << c.what;
  }
}

TEST_F(RunProgramTest, AProgramThatCannotStartThrows) {
  ScratchDir dir;
  ProgramRun missing_program = Shell("exit 0");
  missing_program.path = dir / "nothing-here";
  ProgramRun missing_folder = Shell("exit 0");
  missing_folder.cwd = dir / "nothing-here";
  ProgramRun missing_input = Shell("exit 0");
  missing_input.stdin_path = dir / "nothing-here";
  for (const ProgramRun& run : {missing_program, missing_folder, missing_input}) {
    EXPECT_THROW(RunProgram(run), std::runtime_error);
  }
  ProgramRun closed_descriptor = Shell("exit 0");
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  closed_descriptor.descriptors = {ChildDescriptor::Give(3, fd)};
  EXPECT_THROW(RunProgram(closed_descriptor), std::invalid_argument);
}

}  // namespace
}  // namespace horasafe::testing
