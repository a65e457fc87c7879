#include "tests/support/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/run_program.hpp"

namespace horasafe::testing {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// How often a wait for the program's end looks whether it has ended.
constexpr std::chrono::milliseconds kLook{10};

}  // namespace

TerminalSession::TerminalSession(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                                 const std::vector<std::string>& env) {
  std::vector<std::string> arg_strings = {path};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = env;
  std::vector<char*> argv = Pointers(arg_strings);
  std::vector<char*> envp = Pointers(env_strings);

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    if (master_ >= 0) ::close(master_);
    throw std::runtime_error("no pseudo-terminal");
  }
  const char* name = ptsname(master_);
  // The slave is held open here until the child has it, so that the master
  // never reads as hung up before the program starts.
  const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    ::close(master_);
    throw std::runtime_error("cannot open the pseudo-terminal's slave side");
  }
  pid_ = fork();
  if (pid_ < 0) {
    ::close(slave);
    ::close(master_);
    throw std::runtime_error("cannot fork");
  }
  if (pid_ == 0) {
    // A new session, the terminal its controlling terminal, as a telnet
    // daemon sets up the login program of a call.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(127);
    for (int fd = 0; fd < 3; ++fd) {
      if (dup2(slave, fd) < 0) _exit(127);
    }
    // Nothing else of the test's.
    close_range(3, ~0U, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(slave);
}

TerminalSession::~TerminalSession() {
  if (!reaped_) {
    Kill();
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

void TerminalSession::Kill() {
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

bool TerminalSession::ReadSome(std::chrono::milliseconds wait) {
  if (master_ < 0 || hung_up_) return false;
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // EIO: every process has closed the slave side.
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) hung_up_ = true;
  return false;
}

bool TerminalSession::ReadUntil(const std::function<bool(const std::string& screen)>& seen,
                                std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!seen(screen_)) {
    if (master_ < 0 || hung_up_) return false;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    ReadSome(std::chrono::milliseconds(left));
  }
  return true;
}

void TerminalSession::Type(std::string_view keys) {
  while (!keys.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type at the terminal");
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TerminalSession::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

std::optional<int> TerminalSession::Wait(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!reaped_) {
    const pid_t got = waitpid(pid_, &status_, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      break;
    }
    if (got < 0 && errno != EINTR) throw std::runtime_error("lost the program");
    if (Clock::now() >= deadline) {
      Kill();
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      return std::nullopt;
    }
    // The screen is read meanwhile, so that the program never waits on a
    // full terminal.
    if (master_ >= 0 && !hung_up_) {
      ReadSome(kLook);
    } else {
      ::poll(nullptr, 0, static_cast<int>(kLook.count()));
    }
  }
  // What it wrote just before it ended.
  while (ReadSome(std::chrono::milliseconds(0))) {
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return 128 + WTERMSIG(status_);
}

}  // namespace horasafe::testing
