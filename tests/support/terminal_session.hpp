// A program started as a telnet daemon starts a caller's login program: in a
// session of its own whose controlling terminal is a pseudo-terminal, with
// the terminal's slave side as its standard input, output and error, in a
// folder, with nothing in its environment but the entries the test gives.
// The test plays the caller at the master side: it reads the screen as it
// comes, types, and drops the call by closing its side. Every wait has a
// deadline; the program's process group is killed and the program reaped
// when the session goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace horasafe::testing {

class TerminalSession {
 public:
  // Starts the program; throws std::runtime_error when there is no
  // pseudo-terminal or no process to be had. A program that cannot be
  // executed ends at once with exit code 127.
  TerminalSession(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads the screen until `seen` holds for all of it read so far, for up to
  // `timeout`: whether it came to hold.
  bool ReadUntil(const std::function<bool(const std::string& screen)>& seen, std::chrono::milliseconds timeout);
  // Types the keys at the terminal.
  void Type(std::string_view keys);
  // The caller drops the call: the master side is closed, and the terminal
  // hangs up.
  void HangUp();
  // Waits up to `timeout` for the program to end, reading the screen
  // meanwhile: its exit code, or 128 + the signal that ended it; nothing
  // when it was still running (it and its process group are then killed).
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  // Everything read from the terminal so far, as it was written.
  const std::string& screen() const { return screen_; }

 private:
  // Reads what is there within `wait`; false when nothing was read.
  bool ReadSome(std::chrono::milliseconds wait);
  void Kill();

  int master_ = -1;
  bool hung_up_ = false;  // the slave side is closed: nothing more comes
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string screen_;
};

}  // namespace horasafe::testing
