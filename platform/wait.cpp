#include "platform/wait.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace horasafe {

namespace {

using Clock = std::chrono::steady_clock;

constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;

// The timeout of poll() for a pause until `until`: -1 for none, and at least
// the time left, so that the pause does not wake a little before its moment.
int TimeoutUntil(Waiter::TimePoint until, Waiter::TimePoint now) {
  if (until == Waiter::TimePoint::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
}

}  // namespace

std::vector<int> PollWaiter::Watched() {
  std::vector<int> fds;
  for (const int fd : {line_.WaitDescriptor(), console_.WaitDescriptor()}) {
    const bool left_out = std::find(hung_up_.begin(), hung_up_.end(), fd) != hung_up_.end();
    if (fd >= 0 && !left_out && std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
  }
  return fds;
}

Woken PollWaiter::Idle(TimePoint until) {
  // Keys already read from the keyboard need no wait.
  if (console_.KeyBuffered()) return Woken{};
  if (const auto due = console_.HeldKeysDue()) until = std::min(until, *due);
  const int line_fd = line_.WaitDescriptor();
  const int keyboard_fd = console_.WaitDescriptor();
  const std::vector<int> watched = Watched();
  pollfd fds[2];
  nfds_t count = 0;
  for (const int fd : watched) {
    // A socket's peer that closes or shuts its side shows as a hang-up.
    fds[count++] = pollfd{fd, static_cast<short>(fd == line_fd ? POLLIN | POLLRDHUP : POLLIN), 0};
  }
  bool slept = false;
  bool failed = false;
  for (;;) {
    const auto now = Clock::now();
    if (until != TimePoint::max() && until <= now) break;
    const int r = poll(count > 0 ? fds : nullptr, count, TimeoutUntil(until, now));
    slept = true;
    if (r > 0) break;
    if (r < 0 && errno != EINTR && !failed) {
      // Nothing can be waited on that can be trusted: a short blind pause,
      // after which the loop looks at everything.
      failed = true;
      count = 0;
      until = std::min(until, now + kBlindPause);
    }
  }
  // A pause that did not watch the descriptors cannot tell what came.
  if (!slept || failed) return Woken{};
  short line_events = 0;
  short keyboard_events = 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd == line_fd) line_events = fds[i].revents;
    if (fds[i].fd == keyboard_fd) keyboard_events = fds[i].revents;
    if ((fds[i].revents & kHungUp) != 0 && (fds[i].revents & POLLIN) == 0) hung_up_.push_back(fds[i].fd);
  }
  const auto is_watched = [&watched](int fd) { return std::find(watched.begin(), watched.end(), fd) != watched.end(); };
  Woken woken;
  woken.line_input = !is_watched(line_fd) || line_events != 0;
  woken.carrier = woken.line_input || !line_.ReportsHangUp();
  woken.keyboard = !is_watched(keyboard_fd) || keyboard_events != 0 || console_.HeldKeysDue().has_value();
  return woken;
}

}  // namespace horasafe
