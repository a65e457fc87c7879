// How the programs end from deep inside. A fatal end is thrown where the
// failure is met and caught once, in main: everything on the way (the local
// console's mode, the caller's line, open files) is put back in order as the
// stack unwinds, and main shows the report (when there is one) and ends with
// the exit code.
#pragma once

#include <string>
#include <utility>

namespace horasafe {

class ProgramExit {
 public:
  // An end whose report, if any, has already been shown (the usage screen,
  // Terminate, a report line of the program's own).
  explicit ProgramExit(int code) : code_(code) {}
  // An end that main reports on standard error.
  ProgramExit(int code, std::string report) : code_(code), report_(std::move(report)) {}

  int code() const { return code_; }
  const std::string& report() const { return report_; }

 private:
  int code_;
  std::string report_;
};

// The run-time error numbers of file and device I/O, used as exit codes.
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;

// The exit code is that of a run-time error.
inline bool IsRunTimeError(int code) { return code == kDiskReadError || code == kDiskWriteError; }

// A failure of file or device I/O that no report of the system covers (a
// damaged bank data file, a log or screen that cannot be written): the
// program stops with "Runtime error <n>: <what>" and n as its exit code.
inline ProgramExit RunTimeError(int number, const std::string& what) {
  return ProgramExit(number, "Runtime error " + std::to_string(number) + ": " + what);
}

}  // namespace horasafe
