// One program run as a child the way a host starts a door for a caller, and
// what it cost, read from outside: the wall time from the spawn to its end,
// and from /proc/PID/schedstat and /proc/PID/status, read while the child
// is still a zombie (waitid with WNOWAIT, before it is reaped), its time on
// a processor, its time waiting in the run queue and its context switches.
// Whatever of the wall time is neither was spent off the processor of the
// child's own accord: blocked in a lock wait, asleep between tries for a
// lock, or waiting for the disk.
//
// The benchmarks start the door and its floor programs through this one
// spawn, so that both pay the same for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace horasafe::bench {

struct ChildCommand {
  std::vector<std::string> args;  // the program's path first
  std::string folder;             // the folder it runs in
  std::string input = "/dev/null";
  std::string output = "/dev/null";
  // When set, handed to the child as descriptor 3 (the caller's line).
  int line_fd = -1;
  std::vector<std::string> env;  // the whole environment
};

// What a child's run cost and how it ended.
struct ChildFigures {
  bool started = false;
  int start_error = 0;  // why it could not be started
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  // All in nanoseconds.
  std::int64_t wall = 0;
  std::int64_t on_cpu = 0;
  std::int64_t run_queue = 0;
  long voluntary_switches = 0;
  long involuntary_switches = 0;

  bool Clean() const { return started && !timed_out && exited && exit_code == 0; }
  // The time off the processor of the child's own accord: wall time less
  // time on a processor less time waiting for one.
  std::int64_t OffCpu() const { return wall - on_cpu - run_queue; }
  // "ended with exit code 1", "could not be started: ...", ...
  std::string Text() const;
};

// A child that has been started and not yet waited for.
struct StartedChild {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point at;
  ChildFigures figures;  // `started` and `start_error` so far
};

StartedChild StartChild(const ChildCommand& command);
// Waits for the child to end (killing it once `limit` is past), reads its
// figures while it is a zombie and reaps it.
ChildFigures FinishChild(StartedChild& child, std::chrono::milliseconds limit);
// Both, one after the other.
ChildFigures RunChild(const ChildCommand& command, std::chrono::milliseconds limit);

// What a live process has used so far, from /proc: on-CPU nanoseconds and
// the context switches of all its threads.
struct ProcessUse {
  std::int64_t on_cpu = 0;
  std::int64_t run_queue = 0;
  long voluntary_switches = 0;
  long involuntary_switches = 0;
};
// Throws std::runtime_error when the process is gone.
ProcessUse ReadProcessUse(pid_t pid);

// The benchmark's own environment with `entries` (NAME=value) in place of
// any entries of those names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

}  // namespace horasafe::bench
