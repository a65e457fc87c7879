// How the programs end from deep inside: the exception carries the exit code
// up to main, so everything on the way (the console mode, open files) is put
// back in order as the stack unwinds.
#pragma once

#include <stdexcept>
#include <string>

namespace horasafe {

struct ProgramExit {
  int code;
};

// A failure no report of the system covers (a write to the log that fails,
// a damaged file): main prints the message and ends with a non-zero code.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& what) : std::runtime_error(what) {}
};

inline constexpr int kFatalErrorExitCode = 2;

}  // namespace horasafe
