// The screen of the reports meant for the sysop alone: a missing
// configuration, a file that cannot be opened, the start-time note, the
// usage screen of a wrong /T, a line the driver cannot use. They go to the
// local screen; but when the caller's line is the door's own standard input
// or output (stdio, or fd:0 and telnet:0 from inetd or systemd) the local
// screen is the caller's, and they go to standard error instead, the
// journal there, one report line to a line of it.
#pragma once

#include <functional>
#include <string_view>

#include "platform/console.hpp"

namespace horasafe {

class SysopScreen : public Console {
 public:
  // `caller_has_the_screen` tells, at each report, whether the local screen
  // is the caller's line.
  SysopScreen(Console& local_screen, std::function<bool()> caller_has_the_screen)
      : local_screen_(local_screen), caller_has_the_screen_(std::move(caller_has_the_screen)) {}

  // A report as the local screen shows it (with its beep, colours and line
  // ends); on standard error each of its lines that holds text, without
  // control characters or leading blanks.
  void Write(std::string_view bytes) override;
  // The reports have no keyboard.
  bool KeyWaiting() override { return false; }
  unsigned char ReadKey() override { return 0; }

 private:
  Console& local_screen_;
  std::function<bool()> caller_has_the_screen_;
};

}  // namespace horasafe
