#include "bench/child_run.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace horasafe::bench {

namespace {

std::int64_t Nanoseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

// The few hundred bytes of a /proc file; empty when it cannot be read.
std::string ReadProcFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The number after "name:" in a /proc/.../status text; 0 without one.
long StatusField(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  return std::strtol(status.c_str() + at + name.size() + 2, nullptr, 10);
}

// One task's figures from its folder under /proc; false when it is gone.
bool AddTaskUse(const std::string& folder, ProcessUse& use) {
  const std::string schedstat = ReadProcFile(folder + "/schedstat");
  const std::string status = ReadProcFile(folder + "/status");
  long long on_cpu = 0;
  long long run_queue = 0;
  if (schedstat.empty() || status.empty() || std::sscanf(schedstat.c_str(), "%lld %lld", &on_cpu, &run_queue) != 2) {
    return false;
  }
  use.on_cpu += on_cpu;
  use.run_queue += run_queue;
  use.voluntary_switches += StatusField(status, "voluntary_ctxt_switches");
  use.involuntary_switches += StatusField(status, "nonvoluntary_ctxt_switches");
  return true;
}

// Waits until the child has ended, up to the limit; false when it has not.
bool AwaitEnd(pid_t pid, std::chrono::milliseconds limit) {
  const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) return true;  // no process descriptors: waitid waits without a limit
  pollfd ended{pidfd.get(), POLLIN, 0};
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;
  }
}

}  // namespace

std::string ChildFigures::Text() const {
  if (!started) return std::string("could not be started: ") + std::strerror(start_error);
  if (timed_out) return "did not end in time and was killed";
  if (exited) return "ended with exit code " + std::to_string(exit_code);
  return "was ended by signal " + std::to_string(signal);
}

StartedChild StartChild(const ChildCommand& command) {
  std::vector<char*> argv;
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : command.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, command.output.c_str(), O_WRONLY, 0);
  // A line that is descriptor 3 already loses its close-on-exec flag there:
  // the spawn's dup2 onto itself clears it.
  if (command.line_fd >= 0) posix_spawn_file_actions_adddup2(&actions, command.line_fd, 3);
  posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
  StartedChild child;
  child.at = std::chrono::steady_clock::now();
  const int failed = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  child.figures.start_error = failed;
  child.figures.started = failed == 0;
  return child;
}

ChildFigures FinishChild(StartedChild& child, std::chrono::milliseconds limit) {
  ChildFigures figures = child.figures;
  if (!figures.started) return figures;
  if (!AwaitEnd(child.pid, limit)) {
    figures.timed_out = true;
    ::kill(child.pid, SIGKILL);
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  figures.wall = Nanoseconds(std::chrono::steady_clock::now() - child.at);
  ProcessUse use;
  AddTaskUse("/proc/" + std::to_string(child.pid), use);
  figures.on_cpu = use.on_cpu;
  figures.run_queue = use.run_queue;
  figures.voluntary_switches = use.voluntary_switches;
  figures.involuntary_switches = use.involuntary_switches;
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  figures.exited = WIFEXITED(status);
  if (figures.exited) figures.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) figures.signal = WTERMSIG(status);
  child.pid = -1;
  return figures;
}

ChildFigures RunChild(const ChildCommand& command, std::chrono::milliseconds limit) {
  StartedChild child = StartChild(command);
  return FinishChild(child, limit);
}

ProcessUse ReadProcessUse(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = ::opendir(folder.c_str());
  if (tasks == nullptr) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
  ProcessUse use;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') AddTaskUse(folder + "/" + entry->d_name, use);
  }
  ::closedir(tasks);
  return use;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> env;
  const auto replaced = [&entries](const std::string& e) {
    for (const std::string& entry : entries) {
      if (e.starts_with(entry.substr(0, entry.find('=') + 1))) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(*e)) env.emplace_back(*e);
  }
  env.insert(env.end(), entries.begin(), entries.end());
  return env;
}

}  // namespace horasafe::bench
