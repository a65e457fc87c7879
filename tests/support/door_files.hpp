// What the door's file operations need around them in a test: a fake clock,
// a log that is off, a captured local screen and the beep.
#pragma once

#include <string>

#include "files/handle_access.hpp"
#include "files/log.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"

namespace horasafe::testing {

struct DoorFiles {
  FakeClock clock{LocalTime{1994, 1, 5, 14, 3, 9}};
  Timing timing{clock};
  Log log{timing};
  CaptureConsole console;
  std::string beep = "\x07";
  HandleAccess access{console, timing, log, beep};
};

}  // namespace horasafe::testing
