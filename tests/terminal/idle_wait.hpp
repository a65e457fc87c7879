// An idle caller at a prompt, over a real line and a real console: a socket
// whose other end sends nothing and a pseudo-terminal as the local keyboard.
// Measures the processor time the wait costs and how often it woke.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/caller_line.hpp"
#include "platform/local_console.hpp"
#include "platform/system_clock.hpp"
#include "terminal/terminal.hpp"
#include "tests/support/pty_pair.hpp"

namespace horasafe::testing {

struct IdleFigures {
  double wall_seconds = 0;
  double cpu_seconds = 0;
  long wake_ups = 0;  // the times the waiting thread slept and woke again
  // How far the clock's second had run when the wait ended.
  std::chrono::milliseconds into_second_at_end{0};
  WaitEnd end = WaitEnd::Answered;
  double Percent() const { return wall_seconds > 0 ? 100.0 * cpu_seconds / wall_seconds : 0; }
};

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The voluntary context switches of the calling thread: one for each sleep.
inline long Sleeps() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// Waits at a single-key prompt until the inactivity limit ends the wait.
inline IdleFigures MeasureIdleWait(int inactivity_seconds) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) throw std::runtime_error("socketpair");
  PtyPair keyboard;
  const int screen = ::open("/dev/null", O_WRONLY);
  IdleFigures figures;
  {
    LocalConsole console(keyboard.slave(), screen);
    auto line = OpenLineByName("fd:" + std::to_string(sockets[0]));
    Terminal term(console, *line);
    term.RemoteActive = term.CarrierDetect() && term.FossilInit();
    SystemClock clock;
    Timing timing(clock);
    timing.LastActivity = timing.SecondsSinceMidnight();
    const double cpu_before = CpuSeconds();
    const long sleeps_before = Sleeps();
    const auto wall_before = std::chrono::steady_clock::now();
    figures.end = term.ReadChoice(AnyKey(), WaitLimits::Caller(timing, inactivity_seconds), true);
    figures.into_second_at_end = clock.IntoSecond();
    figures.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    figures.wake_ups = Sleeps() - sleeps_before;
    figures.cpu_seconds = CpuSeconds() - cpu_before;
    term.FossilDeinit();
  }
  ::close(screen);
  ::close(sockets[0]);
  ::close(sockets[1]);
  return figures;
}

}  // namespace horasafe::testing
