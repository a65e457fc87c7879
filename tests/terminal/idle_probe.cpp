// Measures what an idle caller at a prompt costs the processor: the door
// waits at a single-key prompt over a real line and console until the
// inactivity limit (first argument, seconds; 10 by default) ends the wait.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/terminal/idle_wait.hpp"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  try {
    // The wait ends when more than the limit has passed, counted in whole seconds.
    const auto figures = horasafe::testing::MeasureIdleWait(seconds - 1);
    std::printf("idle wait: %.2f s wall, %.4f s processor time, %.3f %% of one core, %ld wake-ups (%s)\n",
                figures.wall_seconds, figures.cpu_seconds, figures.Percent(), figures.wake_ups,
                figures.end == horasafe::WaitEnd::TimedOut ? "ended by inactivity" : "ended otherwise");
    return figures.end == horasafe::WaitEnd::TimedOut ? 0 : 1;
  } catch (const std::exception& e) {
    // A probe that could not set up its line or console says why.
    std::fprintf(stderr, "idle_probe: %s\n", e.what());
    return 1;
  }
}
