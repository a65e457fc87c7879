#include "platform/wait.hpp"

#include <poll.h>

#include <cerrno>

namespace horasafe {

void PollWaiter::Idle() {
  // Keys already read from the keyboard need no wait.
  if (console_.KeyWaiting()) return;
  pollfd fds[2];
  nfds_t count = 0;
  for (const int fd : {line_.WaitDescriptor(), console_.WaitDescriptor()}) {
    if (fd >= 0 && (count == 0 || fds[0].fd != fd)) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + longest_;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    const int r = poll(count > 0 ? fds : nullptr, count, static_cast<int>(left) + 1);
    if (r == 0) return;
    if (r < 0) {
      if (errno == EINTR) continue;
      count = 0;  // nothing to wait on that can be trusted: sleep out the pause
      continue;
    }
    // Input has arrived; a descriptor that has only hung up or failed
    // brings none, and is left out for the rest of the pause so that it
    // cannot turn the wait into a busy loop.
    nfds_t kept = 0;
    for (nfds_t i = 0; i < count; ++i) {
      if ((fds[i].revents & POLLIN) != 0) return;
      if ((fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) fds[kept++] = fds[i];
    }
    count = kept;
  }
}

}  // namespace horasafe
