// What a door costs while its caller sits at the main menu and types
// nothing. The door is started on a socket line as the stress run starts it:
// `HoraSafe /LHORA.LOG` in a folder of its own holding the last-user file
// (Lastuser.Bbs: a caller with hot keys and no colour, 45 minutes left) and
// the bank data file (Horasafe.Dat, the caller's account last of 1000), the
// line handed over as descriptor 3 (HORASAFE_COM1=fd:3), standard input
// from /dev/null and the local screen on /dev/null; with --console=pty the
// local keyboard and screen are a terminal instead, as where the sysop
// watches the node. Once the menu's prompt has come over the line and the
// line has been quiet for a moment, the benchmark reads the door's time on a
// processor (/proc/PID/schedstat) and the voluntary and involuntary context
// switches of its threads (/proc/PID/task/*/status), waits --seconds reading
// whatever the door sends, and reads them again: the share of one core the
// idle door used and its wake-ups a second. With --strace, a second idle
// stretch as long runs under `strace -c -f -p PID` and gives the door's poll
// calls (poll, ppoll, select, pselect6, epoll_wait, epoll_pwait) and all its
// system calls a second; strace's own stops make that stretch dearer, so its
// CPU and wake-up figures are not taken. At the end the caller types Q and
// the door must end with exit code 0, or no figure is given.
//
// The floor is 0: an idle door has nothing to do until a key comes, the
// caller hangs up or a time limit is reached.
//
//   idle_door_bench [--door=PATH] [--seconds=N] [--strace] [--console=null|pty]
//
// The door defaults to the built HoraSafe, the stretch to 10 seconds (the
// caller is let go after 60 idle seconds; a longer stretch writes a
// configuration file whose INACTIVITY leaves room for it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_options.hpp"
#include "bench/child_run.hpp"
#include "bench/door_bench_files.hpp"
#include "bench/zivara_data.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace {

namespace bench = horasafe::bench;
using Clock = std::chrono::steady_clock;
using horasafe::UniqueFd;

constexpr char kCallerName[] = "John Caller";
constexpr std::size_t kAccounts = 1000;
constexpr int kDefaultInactivity = 60;
constexpr char kMenuPrompt[] = "Q)uit ";
// How long the line must stay quiet after the prompt before the door is
// taken to be waiting.
constexpr std::chrono::milliseconds kQuiet{300};
constexpr std::chrono::seconds kPromptLimit{20};

struct Options {
  std::string door;
  std::chrono::seconds idle{10};
  bool strace = false;
  bool console_pty = false;  // the local console a terminal, not /dev/null
};

// The caller's end of the line: what came over it, read as it comes. The
// local screen, when it is a terminal, is read too (and dropped), so that
// the door never waits to write to it.
class CallerEnd {
 public:
  CallerEnd(int fd, int screen_fd) : fd_(fd), screen_fd_(screen_fd) {}
  // Reads for `span`, or until `until` is on the screen (when given); the
  // bytes read meanwhile. False when the door hung up.
  bool ReadFor(std::chrono::milliseconds span, const std::string& until = "") {
    const Clock::time_point stop = Clock::now() + span;
    for (;;) {
      if (!until.empty() && screen_.find(until, mark_) != std::string::npos) {
        mark_ = screen_.find(until, mark_) + until.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stop - Clock::now()).count();
      if (left <= 0) return until.empty();
      pollfd ends[2] = {{fd_, POLLIN, 0}, {screen_fd_, POLLIN, 0}};
      const int ready = ::poll(ends, screen_fd_ >= 0 ? 2 : 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      if (ends[1].revents != 0) DropScreen();
      if (ends[0].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      screen_.append(buffer, static_cast<std::size_t>(n));
      received_ += static_cast<std::size_t>(n);
    }
  }
  // Reads until nothing has come for `quiet`.
  bool Settle(std::chrono::milliseconds quiet) {
    for (;;) {
      const std::size_t before = received_;
      if (!ReadFor(quiet)) return false;
      if (received_ == before) return true;
    }
  }
  void Type(const std::string& keys) const {
    if (::write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("the keys could not be typed");
    }
  }
  std::size_t received() const { return received_; }

 private:
  // What the door wrote to its local screen; once the terminal is closed
  // for good, it is looked at no more.
  void DropScreen() {
    char buffer[4096];
    const ssize_t n = ::read(screen_fd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) screen_fd_ = -1;
  }

  int fd_;
  int screen_fd_;
  std::string screen_;
  std::size_t mark_ = 0;
  std::size_t received_ = 0;
};

// The door's use over one idle stretch.
struct IdleFigures {
  double seconds = 0;
  double cpu_percent = 0;
  double voluntary_per_second = 0;
  double involuntary_per_second = 0;
  std::size_t bytes_sent = 0;
};

IdleFigures MeasureIdle(pid_t door, CallerEnd& caller, std::chrono::seconds idle) {
  const std::size_t received = caller.received();
  const bench::ProcessUse before = bench::ReadProcessUse(door);
  const Clock::time_point start = Clock::now();
  if (!caller.ReadFor(idle)) throw std::runtime_error("the door hung up while idle");
  const bench::ProcessUse after = bench::ReadProcessUse(door);
  IdleFigures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.cpu_percent = static_cast<double>(after.on_cpu - before.on_cpu) / 1e9 / figures.seconds * 100;
  figures.voluntary_per_second =
      static_cast<double>(after.voluntary_switches - before.voluntary_switches) / figures.seconds;
  figures.involuntary_per_second =
      static_cast<double>(after.involuntary_switches - before.involuntary_switches) / figures.seconds;
  figures.bytes_sent = caller.received() - received;
  return figures;
}

// The calls of each system call in `strace -c` output.
std::map<std::string, long> StraceCounts(const std::string& path) {
  std::map<std::string, long> counts;
  const std::vector<std::uint8_t> bytes = bench::ReadWholeFile(path);
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  bool table = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("------")) {
      table = true;
      continue;
    }
    if (!table) continue;
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    // % time, seconds, usecs/call, calls, [errors,] syscall
    if (fields.size() < 5) continue;
    counts[fields.back()] = std::strtol(fields[3].c_str(), nullptr, 10);
  }
  return counts;
}

// Runs `strace -c -f -p PID` over an idle stretch; its counts a second.
std::map<std::string, double> StraceIdle(pid_t door, CallerEnd& caller, std::chrono::seconds idle,
                                         const std::string& out) {
  const std::vector<std::string> args = {"strace", "-c", "-f", "-p", std::to_string(door), "-o", out};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its reports of attaching and detaching would come between the figures;
  // they go to a file of their own, which tells whether it attached.
  const std::string reports = out + ".reports";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, reports.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t strace = -1;
  const int failed = posix_spawnp(&strace, "strace", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error(std::string("strace could not be started: ") + std::strerror(failed));
  const Clock::time_point start = Clock::now();
  const bool line_up = caller.ReadFor(idle);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::kill(strace, SIGINT);
  int status = 0;
  while (::waitpid(strace, &status, 0) < 0 && errno == EINTR) {
  }
  if (!line_up) throw std::runtime_error("the door hung up while idle under strace");
  const std::map<std::string, long> counts = StraceCounts(out);
  // A door that made no system call at all leaves strace nothing to count.
  std::ifstream said(reports);
  const std::string report((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  if (counts.empty() && report.find("attached") == std::string::npos) {
    throw std::runtime_error("strace could not attach to the door: " + report);
  }
  std::map<std::string, double> per_second;
  for (const auto& [call, count] : counts) per_second[call] = static_cast<double>(count) / seconds;
  return per_second;
}

void PrintStrace(const std::map<std::string, double>& per_second) {
  static const char* const kPolls[] = {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait"};
  double polls = 0;
  std::string which;
  for (const char* call : kPolls) {
    const auto it = per_second.find(call);
    if (it == per_second.end()) continue;
    polls += it->second;
    char text[64];
    std::snprintf(text, sizeof text, "%s%s %.1f", which.empty() ? "" : ", ", call, it->second);
    which += text;
  }
  const auto total = per_second.find("total");
  std::printf("under strace -c: %.1f polls/s (%s), %.1f system calls/s\n", polls,
              which.empty() ? "none" : which.c_str(), total == per_second.end() ? 0.0 : total->second);
  for (const auto& [call, rate] : per_second) {
    if (call != "total") std::printf("  %-16s %8.1f/s\n", call.c_str(), rate);
  }
}

// The sysop's terminal as the door's local console: a pty whose master the
// benchmark holds; none when the console is /dev/null.
class LocalTerminal {
 public:
  explicit LocalTerminal(bool wanted) {
    if (!wanted) return;
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
      throw std::runtime_error("no pty for the local console");
    }
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw std::runtime_error("no pty for the local console");
    slave_name_ = name;
  }
  int master() const { return master_.get(); }
  const std::string& SlaveName() const { return slave_name_; }

 private:
  UniqueFd master_;
  std::string slave_name_;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  options.door = bench::TakeProgram(argc, argv, "--door", HORASAFE_DOOR_PATH);
  options.idle = std::chrono::seconds(bench::TakeCounts(argc, argv, "--seconds", {10}).back());
  options.strace = bench::TakeSwitch(argc, argv, "--strace");
  const std::string console = bench::TakeText(argc, argv, "--console", "null");
  if (console != "null" && console != "pty") throw std::invalid_argument("--console takes null or pty");
  options.console_pty = console == "pty";
  bench::RequireNoneLeft(argc, argv);
  return options;
}

int Measure(const Options& options) {
  const bench::ScratchFolder folder("idle-door-bench");
  const std::string node = folder / "node";
  std::filesystem::create_directory(node);
  bench::WriteWholeFile(node + "/Lastuser.Bbs", bench::CallerRecord(kCallerName, 45, true));
  bench::WriteWholeFile(node + "/Horasafe.Dat",
                        bench::BankWithCallersLast(kAccounts, {kCallerName}, bench::TodayAtMidnight()), true);
  // Room for both stretches and the way to the menu before the caller is let go.
  const long needed = options.idle.count() * (options.strace ? 2 : 1) + 20;
  if (needed > kDefaultInactivity) {
    const std::string config = "INACTIVITY " + std::to_string(needed) + "\r\n";
    bench::WriteWholeFile(node + "/HORASAFE.CFG", {config.begin(), config.end()});
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("no socket pair");
  UniqueFd door_end(fds[0]);
  const UniqueFd caller_end(fds[1]);
  const LocalTerminal terminal(options.console_pty);
  const std::string console = options.console_pty ? terminal.SlaveName() : "/dev/null";
  bench::ChildCommand command{{options.door, "/LHORA.LOG"},
                              node,
                              console,
                              console,
                              door_end.get(),
                              bench::EnvironmentWith({"HORASAFE_COM1=fd:3"})};
  bench::StartedChild door = bench::StartChild(command);
  door_end.Reset();
  if (!door.figures.started) throw std::runtime_error("the door " + door.figures.Text());
  CallerEnd caller(caller_end.get(), terminal.master());
  const bool at_menu = caller.ReadFor(kPromptLimit, kMenuPrompt) && caller.Settle(kQuiet);

  std::string failure = at_menu ? "" : "the menu never came";
  IdleFigures idle;
  std::map<std::string, double> traced;
  try {
    if (at_menu) idle = MeasureIdle(door.pid, caller, options.idle);
    if (at_menu && options.strace) traced = StraceIdle(door.pid, caller, options.idle, folder / "strace.txt");
  } catch (const std::exception& e) {
    failure = e.what();
  }
  try {
    if (at_menu) caller.Type("Q");
  } catch (const std::exception& e) {
    if (failure.empty()) failure = e.what();
  }
  const bench::ChildFigures end = bench::FinishChild(door, std::chrono::seconds(20));
  if (failure.empty() && !end.Clean()) failure = "the door " + end.Text();

  std::printf("idle door at its menu on a socket line, the local console %s: %s\n",
              options.console_pty ? "a terminal" : "on /dev/null", options.door.c_str());
  if (!failure.empty()) {
    std::printf("%s; no figure taken\n", failure.c_str());
    return 1;
  }
  std::printf("%.1f s idle: %.3f %% of one core, %.1f wake-ups/s (%.1f voluntary + %.1f involuntary), %zu bytes sent\n",
              idle.seconds, idle.cpu_percent, idle.voluntary_per_second + idle.involuntary_per_second,
              idle.voluntary_per_second, idle.involuntary_per_second, idle.bytes_sent);
  std::printf("floor: 0 %% of a core, 0 wake-ups/s\n");
  if (options.strace) PrintStrace(traced);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Measure(ReadOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
}
