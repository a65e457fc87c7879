// Raw mode for a terminal the door reads from (the local keyboard, or a
// caller's line that is a tty), with the mode it had put back on every way
// out: Restore, the end of the owner, exit(), the signals SIGTERM, SIGINT,
// SIGHUP and SIGQUIT, and an abort.
#pragma once

#include "platform/sys_result.hpp"

namespace horasafe {

enum class RawStyle {
  // The local keyboard: no echo, no line editing, no signal or flow-control
  // keys; output to the screen is left as it is.
  Keyboard,
  // The caller's line: as the keyboard, and output is sent unprocessed.
  // Speed, character size and modem control stay as the host set them.
  Line,
};

class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode() { Restore(); }
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Puts the terminal open on fd in raw mode; a "terminal mode" error (and
  // nothing changed) when fd is no terminal or its mode cannot be set.
  SysStatus MakeRaw(int fd, RawStyle style);
  // Puts back the mode the terminal had before MakeRaw.
  void Restore();
  bool raw() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

}  // namespace horasafe
