// The local console: standard output is the local screen, standard input the
// local keyboard.
//
// A keyboard that is a terminal is put in raw mode for the life of the
// console (and put back on every way out); the cursor and function keys it
// sends as escape sequences read as DOS extended keys, and keys typed ahead
// wait in order. A keyboard that is a pipe or a file gives its bytes as keys
// as they come, and no more keys after its end.
#pragma once

#include <deque>

#include "platform/console.hpp"
#include "platform/key_decoder.hpp"
#include "platform/terminal_mode.hpp"

namespace horasafe {

class LocalConsole : public Console {
 public:
  // Standard input and standard output; the code page 437 characters go to
  // the screen in `charset`.
  explicit LocalConsole(ScreenCharset charset = ScreenCharset::Cp437);
  // Another keyboard and screen (the door uses the standard ones).
  LocalConsole(int keyboard_fd, int screen_fd, ScreenCharset charset = ScreenCharset::Cp437);
  ~LocalConsole() override;
  LocalConsole(const LocalConsole&) = delete;
  LocalConsole& operator=(const LocalConsole&) = delete;

  void Write(std::string_view bytes) override;
  ScreenCharset Charset() const override { return charset_; }
  bool ScreenIsTerminal() const override { return screen_is_terminal_; }
  bool KeyWaiting() override;
  unsigned char ReadKey() override;
  int WaitDescriptor() override;
  bool KeyBuffered() override { return !keys_.empty(); }
  std::optional<std::chrono::steady_clock::time_point> HeldKeysDue() override;
  void Detach() override;
  bool KeyboardEnded() override { return keyboard_ == Keyboard::None && keys_.empty() && !decoder_.Holding(); }
  // Every key the terminal gave has been read, too.
  bool HungUp() override { return hung_up_ && KeyboardEnded(); }

 private:
  enum class Keyboard {
    Terminal,  // keys decoded from what the terminal sends
    Stream,    // a pipe or a device: bytes are keys, read when they arrive
    File,      // a file: bytes are keys, always there until its end
    None,      // no keyboard, or its end has been read
  };

  // Reads what has arrived at the keyboard, without waiting.
  void Fill();
  // The keyboard has no more keys; a terminal's end is its hang-up, which
  // takes the screen with it when the screen is the same terminal.
  void KeyboardGone();

  int keyboard_fd_;
  int screen_fd_;
  ScreenCharset charset_;
  bool screen_is_terminal_;
  Keyboard keyboard_ = Keyboard::None;
  bool screen_ = true;
  bool hung_up_ = false;  // the keyboard was a terminal that has hung up
  KeyDecoder decoder_;
  std::deque<unsigned char> keys_;
  TerminalMode mode_;
};

}  // namespace horasafe
