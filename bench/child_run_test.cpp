// The figures the door benchmarks read from outside a child: a child that
// sleeps shows its sleep as time off the processor (the benchmarks' lock
// wait), one that computes shows it as time on it, and its end is reported
// as it was, also when the child had to be killed or was handed the
// caller's line as descriptor 3.
#include "bench/child_run.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace horasafe::bench {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kMs = 1000000;

// GCC 12 at -O3 reports the memcpy inside std::string's _M_replace, reached
// when a one-character literal is assigned to a string, as copying up to
// 2^63 bytes that may overlap (-Wrestrict): a false positive, GCC bug
// 105329; the literal and the string's buffer are separate objects. A
// pragma around the statement alone does not reach it: it spans the function.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
ChildCommand Shell(const std::string& script) {
  ChildCommand command;
  command.args = {"/bin/sh", "-c", script};
  command.folder = "/";
  command.env = EnvironmentWith({});
  return command;
}
#pragma GCC diagnostic pop

TEST(ChildRunTest, SleepIsOffTheProcessorAndWorkIsOnIt) {
  const ChildFigures slept = RunChild(Shell("sleep 0.3"), milliseconds(10000));
  ASSERT_TRUE(slept.Clean()) << slept.Text();
  EXPECT_GE(slept.OffCpu(), 250 * kMs);
  EXPECT_LT(slept.on_cpu, 100 * kMs);
  EXPECT_GE(slept.voluntary_switches, 1);

  // The shell's own arithmetic, no program started: a few tenths of a second
  // of nothing but work.
  const ChildFigures worked = RunChild(Shell("i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done"), milliseconds(30000));
  ASSERT_TRUE(worked.Clean()) << worked.Text();
  EXPECT_GE(worked.on_cpu, 20 * kMs);
  EXPECT_LT(worked.OffCpu(), worked.wall / 4)
      << "on " << worked.on_cpu << " ns, queued " << worked.run_queue << " ns of " << worked.wall << " ns";
}

TEST(ChildRunTest, EndsAreReportedAsTheyWere) {
  struct Case {
    const char* script;
    milliseconds limit;
    bool clean;
    bool exited;
    int exit_code;
    int signal;
    bool timed_out;
  };
  const Case cases[] = {
      {"exit 0", milliseconds(10000), true, true, 0, 0, false},
      {"exit 3", milliseconds(10000), false, true, 3, 0, false},
      {"kill -TERM $$", milliseconds(10000), false, false, -1, SIGTERM, false},
      {"exec sleep 30", milliseconds(200), false, false, -1, SIGKILL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ChildFigures figures = RunChild(Shell(c.script), c.limit);
    EXPECT_TRUE(figures.started);
    EXPECT_EQ(figures.Clean(), c.clean);
    EXPECT_EQ(figures.exited, c.exited);
    EXPECT_EQ(figures.exit_code, c.exit_code);
    EXPECT_EQ(figures.signal, c.signal);
    EXPECT_EQ(figures.timed_out, c.timed_out);
  }
  ChildCommand missing = Shell("");
  missing.args = {"/nonexistent/program"};
  const ChildFigures figures = RunChild(missing, milliseconds(1000));
  EXPECT_FALSE(figures.started);
  EXPECT_EQ(figures.Text(), "could not be started: No such file or directory");
}

// The line reaches the child whatever its number here, also when it is
// descriptor 3 already (where a plain dup2 onto itself would leave its
// close-on-exec flag, and the child would find nothing).
TEST(ChildRunTest, TheLineReachesTheChildAsDescriptorThree) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const bool three_free = ::fcntl(3, F_GETFD) < 0;
  int door = fds[0];
  if (three_free && door != 3) {
    ASSERT_EQ(::dup3(door, 3, O_CLOEXEC), 3);
    ::close(door);
    door = 3;
  }
  for (const int line : {door, static_cast<int>(::fcntl(door, F_DUPFD_CLOEXEC, 20))}) {
    SCOPED_TRACE(line);
    ChildCommand command = Shell("printf hello >&3");
    command.line_fd = line;
    const ChildFigures figures = RunChild(command, milliseconds(10000));
    EXPECT_TRUE(figures.Clean()) << figures.Text();
    char got[8] = {};
    EXPECT_EQ(::read(fds[1], got, sizeof got), 5);
    EXPECT_STREQ(got, "hello");
    if (line != door) ::close(line);
  }
  ::close(door);
  ::close(fds[1]);
}

}  // namespace
}  // namespace horasafe::bench
