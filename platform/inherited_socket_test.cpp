#include "platform/inherited_socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

// What a host may leave open for the door at a descriptor number.
enum class Kind {
  Connected,       // one end of a connected pair of stream sockets
  ConnectedOwn,    // the same, close-on-exec: one the door opened itself
  SameAsPrevious,  // the socket placed just before, at another number
  TcpConnected,    // a TCP connection over the loopback address
  TcpListening,    // a listening TCP socket, as a host's own port
  Listening,       // a listening local socket
  NeverConnected,  // a stream socket that was never connected
  Datagram,        // one end of a connected pair of datagram sockets
  Pipe,            // the write end of a pipe
  PlainFile,       // a file, as a log
};

struct Placed {
  Kind kind;
  int number;
};

struct FindCase {
  const char* name;
  std::vector<Placed> placed;
  std::vector<int> found;
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

// The descriptors that make up a case are made at this number and up first,
// out of the way of the numbers they are placed at.
constexpr int kWorkingNumbers = 100;

[[noreturn]] void Fail(int step) { _exit(10 + step); }

// A new descriptor moved up among the working numbers, close-on-exec (the
// other end of a pair stays open there, as the caller's end does).
int Up(int fd) {
  if (fd < 0) Fail(1);
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kWorkingNumbers);
  ::close(fd);
  if (moved < 0) Fail(2);
  return moved;
}

std::pair<int, int> Pair(int type) {
  int fds[2];
  if (socketpair(AF_UNIX, type, 0, fds) != 0) Fail(3);
  return {Up(fds[0]), Up(fds[1])};
}

int LoopbackListener() {
  const int fd = Up(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) Fail(4);
  return fd;
}

// The host's end of a TCP connection over the loopback address.
int TcpConnection() {
  const int listener = LoopbackListener();
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) Fail(5);
  const int client = Up(socket(AF_INET, SOCK_STREAM, 0));
  if (connect(client, reinterpret_cast<sockaddr*>(&address), size) != 0) Fail(6);
  return Up(accept(listener, nullptr, nullptr));
}

int LocalListener() {
  const int fd = Up(socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;  // an autobound abstract name
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)) != 0 || listen(fd, 1) != 0) Fail(7);
  return fd;
}

int PlainFile() {
  std::string name = (std::filesystem::temp_directory_path() / "horasafe-log-XXXXXX").string();
  const int fd = mkstemp(name.data());
  ::unlink(name.c_str());
  return Up(fd);
}

int Made(Kind kind) {
  switch (kind) {
    case Kind::Connected:
    case Kind::ConnectedOwn: return Pair(SOCK_STREAM).first;
    case Kind::TcpConnected: return TcpConnection();
    case Kind::TcpListening: return LoopbackListener();
    case Kind::Listening: return LocalListener();
    case Kind::NeverConnected: return Up(socket(AF_INET, SOCK_STREAM, 0));
    case Kind::Datagram: return Pair(SOCK_DGRAM).first;
    case Kind::Pipe: {
      int fds[2];
      if (pipe(fds) != 0) Fail(8);
      Up(fds[0]);
      return Up(fds[1]);
    }
    case Kind::PlainFile: return PlainFile();
    case Kind::SameAsPrevious: break;
  }
  Fail(9);
}

// In a child that holds nothing else above standard error: the case's
// descriptors put in place as an exec would leave them (close-on-exec
// clear), apart from the door's own; then the sockets found, reported as
// numbers on `report`.
[[noreturn]] void FindInChild(const FindCase& c, int report) {
  report = Up(report);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) Fail(0);
  for (rlim_t fd = 3; fd < limit.rlim_cur && fd < 65536; ++fd) {
    if (static_cast<int>(fd) != report) ::close(static_cast<int>(fd));
  }
  int previous = -1;
  for (const Placed& p : c.placed) {
    const int fd = p.kind == Kind::SameAsPrevious ? previous : Made(p.kind);
    const int flags = p.kind == Kind::ConnectedOwn ? O_CLOEXEC : 0;
    if (dup3(fd, p.number, flags) != p.number) Fail(10);
    previous = p.number;
  }
  const std::vector<int> found = InheritedStreamSockets();
  const auto size = static_cast<ssize_t>(found.size() * sizeof(int));
  _exit(::write(report, found.data(), found.size() * sizeof(int)) == size ? 0 : 1);
}

class InheritedSockets : public ::testing::TestWithParam<FindCase> {};

TEST_P(InheritedSockets, OnlyConnectedStreamSocketsThatCameWithTheProgram) {
  const FindCase& c = GetParam();
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    FindInChild(c, report[1]);
  }
  ::close(report[1]);
  std::vector<int> found;
  int fd = 0;
  while (::read(report[0], &fd, sizeof fd) == static_cast<ssize_t>(sizeof fd)) found.push_back(fd);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not set up its descriptors";
  EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InheritedSockets,
    ::testing::Values(
        FindCase{"TheCallerAtEight", {{Kind::Connected, 8}}, {8}}, FindCase{"NothingHandedOver", {}, {}},
        FindCase{"TwoCallers", {{Kind::Connected, 8}, {Kind::Connected, 4}}, {4, 8}},
        FindCase{"OneSocketAtTwoNumbers", {{Kind::Connected, 5}, {Kind::SameAsPrevious, 8}}, {5}},
        FindCase{"TheDoorsOwnSocketIsNotTheCallers", {{Kind::ConnectedOwn, 4}, {Kind::Connected, 8}}, {8}},
        FindCase{"ATcpCallerBesideTheHostsListener", {{Kind::TcpListening, 5}, {Kind::TcpConnected, 8}}, {8}},
        FindCase{"NoneOfTheseIsACaller",
                 {{Kind::Listening, 4},
                  {Kind::NeverConnected, 5},
                  {Kind::Datagram, 6},
                  {Kind::Pipe, 7},
                  {Kind::PlainFile, 9},
                  {Kind::TcpListening, 10}},
                 {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace horasafe
