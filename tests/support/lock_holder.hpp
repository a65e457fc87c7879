// Another process holding a lock on a file, for the tests of programs that
// share the bank data file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/file_lock.hpp"

namespace horasafe::testing {

// Another process that takes a lock on the file, says so on a pipe, and
// holds it until the test writes to it.
class OtherProcess {
 public:
  OtherProcess(const std::string& path, LockKind kind,
               std::chrono::milliseconds wait = std::chrono::milliseconds(1000)) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR);
      auto lock = FileLock::Take(fd, kind, wait);
      char c = lock ? 'y' : 'n';
      if (::write(ready[1], &c, 1) != 1) _exit(2);
      if (::read(release[0], &c, 1) != 1) _exit(2);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    taken_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~OtherProcess() { Let(); }
  void Let() {
    if (release_ < 0) return;
    const char c = 'x';
    // A holder that has gone already needs no word to let go.
    if (::write(release_, &c, 1) != 1) {
    }
    ::close(release_);
    release_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool taken() const { return taken_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool taken_ = false;
};

}  // namespace horasafe::testing
