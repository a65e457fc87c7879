#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace horasafe::testing {

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string BuildDir() {
  const char* dir = std::getenv("HORASAFE_BUILD");
  return dir != nullptr && *dir != '\0' ? dir : HORASAFE_BUILD_DIR;
}

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::runtime_error SystemError(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw SystemError("pipe2", errno);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

UniqueFd Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw SystemError("cannot open " + path, errno);
  return UniqueFd(fd);
}

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// The test's environment with the run's entries put in, each in place of an
// entry of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& entry : extra) {
    const std::size_t equals = entry.find('=');
    if (equals == 0 || equals == std::string::npos) {
      throw std::invalid_argument("an environment entry is NAME=value: " + entry);
    }
    const std::string name = entry.substr(0, equals + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  return env;
}

// What the child reports, over a pipe that closes at exec, when it cannot
// start the program.
enum class Step : int { Group, Move, Place, Folder, Limit, Exec };
struct StartFailure {
  Step step;
  int error;
};

const char* StepText(Step step) {
  switch (step) {
    case Step::Group: return "cannot make its process group";
    case Step::Move: return "cannot move a descriptor";
    case Step::Place: return "cannot put a descriptor in place";
    case Step::Folder: return "cannot enter the folder";
    case Step::Limit: return "cannot set the file-size limit";
    case Step::Exec: return "cannot execute";
  }
  return "cannot start";
}

// Everything the child needs, made before the fork: after it, the child
// only makes system calls.
struct ChildPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* cwd = nullptr;  // null: stay
  bool limit_size = false;
  rlimit size_limit{};
  std::vector<int> sources;  // the descriptors to hand over ...
  std::vector<int> targets;  // ... at these numbers ...
  std::vector<int> moved;    // ... moved here first
  std::vector<int> closed;   // numbers that must not be open
  int lowest_free = 3;       // above every target number
  int report = -1;
};

[[noreturn]] void FailStart(int report, Step step) {
  const StartFailure failure{step, errno};
  [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
  _exit(127);
}

[[noreturn]] void StartChild(ChildPlan& plan) {
  // Its own process group, so that a timeout also ends whatever it started.
  if (setpgid(0, 0) != 0) FailStart(plan.report, Step::Group);
  // Every descriptor is first moved above all the numbers it is handed over
  // at, so that putting one in place cannot close another still to be moved.
  const int report = fcntl(plan.report, F_DUPFD_CLOEXEC, plan.lowest_free);
  if (report < 0) FailStart(plan.report, Step::Move);
  for (std::size_t i = 0; i < plan.sources.size(); ++i) {
    plan.moved[i] = fcntl(plan.sources[i], F_DUPFD_CLOEXEC, plan.lowest_free);
    if (plan.moved[i] < 0) FailStart(report, Step::Move);
  }
  for (std::size_t i = 0; i < plan.sources.size(); ++i) {
    if (dup2(plan.moved[i], plan.targets[i]) < 0) FailStart(report, Step::Place);
  }
  for (const int number : plan.closed) ::close(number);
  if (plan.cwd != nullptr && chdir(plan.cwd) != 0) FailStart(report, Step::Folder);
  if (plan.limit_size && setrlimit(RLIMIT_FSIZE, &plan.size_limit) != 0) FailStart(report, Step::Limit);
  execve(plan.path, plan.argv, plan.envp);
  FailStart(report, Step::Exec);
}

// The child until it is reaped: killed with its process group and reaped
// when the runner leaves early, so that no test leaves a zombie.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (reaped_) return;
    Kill();
    Wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool reaped() const { return reaped_; }
  int status() const { return status_; }

  // The group outlives a reaped child while a program it started is in it.
  void Kill() const {
    ::kill(-pid_, SIGKILL);
    if (!reaped_) ::kill(pid_, SIGKILL);  // in case it had not made its group yet
  }
  // Reaps the child if it has ended (or waits for it to end when block).
  bool Reap(bool block) {
    if (reaped_) return true;
    for (;;) {
      const pid_t got = waitpid(pid_, &status_, block ? 0 : WNOHANG);
      if (got == pid_) return reaped_ = true;
      if (got < 0 && errno == EINTR) continue;
      return false;
    }
  }
  void Wait() { Reap(true); }

 private:
  pid_t pid_;
  bool reaped_ = false;
  int status_ = 0;
};

// The descriptors read while the child runs, each with where its bytes go.
class Readers {
 public:
  void Add(int fd, std::function<void(std::string_view)> sink) {
    fds_.push_back({fd, POLLIN, 0});
    sinks_.push_back(std::move(sink));
  }
  bool Open(std::size_t i) const { return fds_[i].fd >= 0; }
  // Waits up to `wait` for something to read and reads it: once from each
  // descriptor that is ready. A descriptor at its end (or in error) is no
  // longer read. Returns whether anything was read.
  bool ReadOnce(std::chrono::nanoseconds wait) {
    const timespec limit{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    const int ready = ppoll(fds_.data(), fds_.size(), &limit, nullptr);
    if (ready <= 0) return false;  // nothing, or a signal: the caller goes round again
    bool read_any = false;
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      pollfd& p = fds_[i];
      if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks_[i](std::string_view(buffer, static_cast<std::size_t>(n)));
        read_any = true;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        p.fd = -1;  // poll() passes over a negative descriptor
      }
    }
    return read_any;
  }

 private:
  std::vector<pollfd> fds_;
  std::vector<std::function<void(std::string_view)>> sinks_;
};

}  // namespace

ProgramResult RunProgram(const ProgramRun& run) {
  if (run.path.empty()) throw std::invalid_argument("no program to run");
  std::vector<std::string> arg_strings = {run.path};
  arg_strings.insert(arg_strings.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv = Pointers(arg_strings);
  std::vector<std::string> env_strings = Environment(run.env);
  std::vector<char*> envp = Pointers(env_strings);

  ChildPlan plan;
  plan.path = run.path.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.cwd = run.cwd.empty() ? nullptr : run.cwd.c_str();
  if (run.file_size_limit) {
    plan.limit_size = true;
    plan.size_limit.rlim_cur = plan.size_limit.rlim_max = static_cast<rlim_t>(*run.file_size_limit);
  }

  // The test's descriptors are looked at before the runner makes its own,
  // which could take the number of one the test has already closed.
  plan.targets = {0, 1, 2};
  std::vector<int> handed;
  for (const ChildDescriptor& d : run.descriptors) {
    if (d.number < 3) throw std::invalid_argument("descriptors 0 to 2 are set by their own options");
    if (std::find(plan.targets.begin(), plan.targets.end(), d.number) != plan.targets.end() ||
        std::find(plan.closed.begin(), plan.closed.end(), d.number) != plan.closed.end()) {
      throw std::invalid_argument("descriptor " + std::to_string(d.number) + " is given twice");
    }
    if (d.closed) {
      plan.closed.push_back(d.number);
      continue;
    }
    if (!IsOpen(d.fd)) throw std::invalid_argument("descriptor " + std::to_string(d.fd) + " to hand over is not open");
    handed.push_back(d.fd);
    plan.targets.push_back(d.number);
  }
  for (const ChildDescriptor& d : run.descriptors) plan.lowest_free = std::max(plan.lowest_free, d.number + 1);
  for (const WatchedDescriptor& w : run.watched) {
    if (!IsOpen(w.fd)) throw std::invalid_argument("descriptor " + std::to_string(w.fd) + " to watch is not open");
  }

  const UniqueFd in = Open(run.stdin_path, O_RDONLY);
  const bool capture_out = run.stdout_path.empty();
  Pipe out_pipe;
  UniqueFd out_file;
  if (capture_out) {
    out_pipe = MakePipe();
  } else {
    out_file = Open(run.stdout_path, O_WRONLY | O_CREAT | O_TRUNC);
  }
  Pipe err_pipe = MakePipe();
  Pipe report = MakePipe();

  plan.sources = {in.get(), capture_out ? out_pipe.write.get() : out_file.get(), err_pipe.write.get()};
  plan.sources.insert(plan.sources.end(), handed.begin(), handed.end());
  plan.moved.resize(plan.sources.size());
  plan.report = report.write.get();

  const pid_t pid = fork();
  if (pid < 0) throw SystemError("fork", errno);
  if (pid == 0) StartChild(plan);
  Child child(pid);
  setpgid(pid, pid);  // as the child does, so that either may come first
  out_pipe.write.Reset();
  out_file.Reset();
  err_pipe.write.Reset();
  report.write.Reset();

  // Until exec the report pipe stays open; the program started once it ends empty.
  StartFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report.read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    child.Wait();
    throw SystemError(run.path + " " + StepText(failure.step), failure.error);
  }

  ProgramResult result;
  Readers readers;
  if (capture_out) readers.Add(out_pipe.read.get(), [&](std::string_view b) { result.out.append(b); });
  readers.Add(err_pipe.read.get(), [&](std::string_view b) { result.err.append(b); });
  for (const WatchedDescriptor& w : run.watched) readers.Add(w.fd, w.sink);
  const auto output_open = [&] { return readers.Open(0) || (capture_out && readers.Open(1)); };

  // The child is looked at every few milliseconds; once it has ended, the
  // reading goes on until its output is closed (a program it started may
  // still hold it) or the time is up. A kill that is due wakes the loop on
  // time, since the child is only ever killed before the runner reaps it.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline = started + run.timeout;
  bool kill_due = run.kill_after.has_value();
  const Clock::time_point kill_at = kill_due ? started + *run.kill_after : deadline;
  for (;;) {
    child.Reap(false);
    if (child.reaped() && !output_open()) break;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      result.timed_out = true;
      child.Kill();
      child.Wait();
      break;
    }
    if (kill_due && now >= kill_at) {
      if (!child.reaped()) child.Kill();
      kill_due = false;
      continue;
    }
    Clock::time_point wake = child.reaped() ? deadline : std::min(deadline, now + std::chrono::milliseconds(10));
    if (kill_due) wake = std::min(wake, kill_at);
    readers.ReadOnce(wake - now);
  }
  // What the child wrote to a watched descriptor just before it ended.
  if (!result.timed_out) {
    for (int pass = 0; pass < 1000 && readers.ReadOnce(std::chrono::nanoseconds(0)); ++pass) {
    }
  }

  const int status = child.status();
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace horasafe::testing
