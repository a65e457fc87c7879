#include "platform/local_console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace horasafe {

LocalConsole::LocalConsole() = default;
LocalConsole::~LocalConsole() = default;

void LocalConsole::Write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fputs("HoraSafe: cannot write to the local screen\n", stderr);
      std::_Exit(2);
    }
    done += static_cast<std::size_t>(n);
  }
}

bool LocalConsole::KeyWaiting() { return false; }

unsigned char LocalConsole::ReadKey() { return 0; }

}  // namespace horasafe
