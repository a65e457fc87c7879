// Runs one of the built programs (or /bin/sh) as a child process and collects
// what it wrote, as the host or a sysop's batch file starts it: in a folder,
// with standard input from a file, the caller's line handed over as a
// descriptor, and a time limit so that a program that never ends fails its
// test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace horasafe::testing {

// The folder the programs were built into: HORASAFE_BUILD when set (the
// test registration sets it), or else the build this test belongs to.
std::string BuildDir();

// A program on PATH, as a shell finds it; empty when there is none.
std::string FindOnPath(const std::string& name);

// The argv or envp of execve for the strings, which must outlive it: a
// pointer to each, then a null pointer.
std::vector<char*> Pointers(std::vector<std::string>& strings);

// A descriptor number in the child: either one of the test's descriptors
// handed over at that number (as the host hands over the caller's line as
// descriptor 3), or a number that must not be open at all in the child.
struct ChildDescriptor {
  static ChildDescriptor Give(int number, int fd) { return {number, fd, false}; }
  static ChildDescriptor Closed(int number) { return {number, -1, true}; }

  int number = -1;  // 3 and up: standard input, output and error have their own options
  int fd = -1;      // the test's descriptor; it stays open in the test
  bool closed = false;
};

// One of the test's descriptors read while the child runs (the master of a
// pty the child writes to, say). Each read's bytes go to the sink as they
// came, one call a read, so that a pty master in packet mode hands over whole
// packets. It is read until the child has ended and its output is all in,
// then once more for what is left; the test keeps it open.
struct WatchedDescriptor {
  int fd = -1;
  std::function<void(std::string_view)> sink;
};

struct ProgramRun {
  std::string path;               // the program; not looked up on PATH
  std::vector<std::string> args;  // after the program's own name
  std::string cwd;                // empty: the test's own folder
  // "NAME=value" entries added to the test's environment, replacing an entry
  // of the same name.
  std::vector<std::string> env;
  std::string stdin_path = "/dev/null";
  // Empty: standard output is captured into ProgramResult::out. Otherwise the
  // file (created or emptied) or device it goes to, such as /dev/full.
  std::string stdout_path;
  std::vector<ChildDescriptor> descriptors;
  std::vector<WatchedDescriptor> watched;
  // The largest file the child may write (RLIMIT_FSIZE), for a log on a disk
  // that is full. What a write past it does (SIGXFSZ or EFBIG) is the
  // program's own business.
  std::optional<std::uint64_t> file_size_limit;
  // Past this the child and its process group are killed.
  std::chrono::milliseconds timeout{30000};
  // When set, the child and its process group get SIGKILL this long after
  // the program started (unless it has ended by then), as a crash or a
  // power cut would end it; ProgramResult::signal then says SIGKILL.
  std::optional<std::chrono::microseconds> kill_after;
};

struct ProgramResult {
  bool exited = false;  // ended by exit(); otherwise by the signal below
  int exit_code = -1;   // when it exited
  int signal = 0;       // the signal that ended it, when it did not exit
  // It ran past its time limit (or left its output open that long) and was
  // killed; exited and signal say how it ended.
  bool timed_out = false;
  std::string out;  // standard output, unless it went to stdout_path
  std::string err;  // standard error
};

// Runs the program and waits for it, reading standard output and standard
// error together with the watched descriptors. Throws std::invalid_argument
// for a run that makes no sense (a descriptor to hand over or watch that is
// not open, one number given twice), and std::runtime_error when the program
// cannot be started (no such file, a folder that is not there), after
// reaping the child.
ProgramResult RunProgram(const ProgramRun& run);

}  // namespace horasafe::testing
