#include "tools/loopback_host.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace horasafe {

std::optional<LoopbackListener> ListenOnLoopback(int port) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 || listen(fd.get(), 8) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return std::nullopt;
  }
  return LoopbackListener{std::move(fd), static_cast<int>(ntohs(address.sin_port))};
}

// The programs that fork for a door are single-threaded, so the child may
// still allocate.
void ExecDoor(const DoorCommand& door, const char* line_name) {
  std::vector<std::string> strings = door.argv;
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  if (argv.size() < 2) _exit(127);
  if (chdir(door.folder.c_str()) != 0 || setenv("HORASAFE_COM1", line_name, 1) != 0) {
    std::perror(door.folder.c_str());
    _exit(127);
  }
  execv(argv[0], argv.data());
  std::perror(argv[0]);
  _exit(127);
}

namespace {

// In the child: the socket becomes descriptor 3 (open across the exec),
// standard input /dev/null, then the door.
[[noreturn]] void RunDoor(int socket_fd, const DoorCommand& door) {
  if (socket_fd == 3) {
    fcntl(3, F_SETFD, 0);
  } else if (dup2(socket_fd, 3) != 3) {
    _exit(127);
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0) _exit(127);
  ExecDoor(door, "telnet:3");
}

// Starts the door for one caller; the pid, or -1.
pid_t StartCall(UniqueFd caller, const DoorCommand& door) {
  const int on = 1;
  setsockopt(caller.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keys and echoes go out at once
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) RunDoor(caller.get(), door);
  return pid;
}

// Reaps the doors that have ended (waiting for them all with `block`);
// `result` takes the exit code of each that ended otherwise than with 0.
void Reap(int& running, bool block, int& result) {
  int status = 0;
  pid_t pid;
  while (running > 0) {
    pid = waitpid(-1, &status, block ? 0 : WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid <= 0) break;
    --running;
    if (WIFEXITED(status)) {
      std::fprintf(stderr, "%s: door %d ended with exit code %d\n", program_invocation_short_name,
                   static_cast<int>(pid), WEXITSTATUS(status));
      if (WEXITSTATUS(status) != 0) result = WEXITSTATUS(status);
    } else {
      std::fprintf(stderr, "%s: door %d ended by signal %d\n", program_invocation_short_name, static_cast<int>(pid),
                   WTERMSIG(status));
      result = 128 + WTERMSIG(status);
    }
  }
}

}  // namespace

int ServeCallers(const UniqueFd& listener, const DoorCommand& door, int calls, const std::function<bool()>& stop) {
  int served = 0;
  int running = 0;
  int result = 0;
  while ((calls == 0 || served < calls) && !stop()) {
    Reap(running, false, result);
    pollfd p{listener.get(), POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    UniqueFd caller(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!caller) continue;
    const pid_t pid = StartCall(std::move(caller), door);
    ++served;
    if (pid < 0) {
      std::fprintf(stderr, "%s: fork: %s\n", program_invocation_short_name, std::strerror(errno));
      result = 1;
      continue;
    }
    ++running;
    std::fprintf(stderr, "%s: call %d: door %d\n", program_invocation_short_name, served, static_cast<int>(pid));
  }
  Reap(running, true, result);
  return result;
}

}  // namespace horasafe
