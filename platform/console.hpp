// The local screen and keyboard of the machine the door runs on.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "util/cp437.hpp"

namespace horasafe {

// Scan codes of the DOS extended keys the door knows.
namespace scan {
inline constexpr unsigned char kF1 = 0x3B;  // F2 to F10 follow: 3Ch to 44h
inline constexpr unsigned char kHome = 0x47;
inline constexpr unsigned char kUp = 0x48;
inline constexpr unsigned char kPgUp = 0x49;
inline constexpr unsigned char kLeft = 0x4B;
inline constexpr unsigned char kRight = 0x4D;
inline constexpr unsigned char kEnd = 0x4F;
inline constexpr unsigned char kDown = 0x50;
inline constexpr unsigned char kPgDn = 0x51;
}  // namespace scan

class Console {
 public:
  virtual ~Console() = default;
  // Writes bytes to the local screen: escape sequences and control codes
  // unchanged, the code page 437 characters as the screen's character set
  // shows them.
  virtual void Write(std::string_view bytes) = 0;
  // The character set the local screen shows, decided at start-up from the
  // locale; standard error, the sysop's too, shows the same.
  virtual ScreenCharset Charset() const { return ScreenCharset::Cp437; }
  // The local screen is a terminal (not a file or a pipe that keeps it).
  virtual bool ScreenIsTerminal() const { return false; }
  // A key is waiting at the local keyboard (DOS input status).
  virtual bool KeyWaiting() = 0;
  // Reads one key without echo; an extended key reads as 0 and then its scan
  // code. Only called after KeyWaiting.
  virtual unsigned char ReadKey() = 0;

  // The descriptor that turns readable when a key may have arrived, so that a
  // wait for input can sleep on it; -1 when there is none to wait on.
  virtual int WaitDescriptor() { return -1; }
  // A key read from the keyboard already waits to be taken, so that a wait
  // must not sleep; unlike KeyWaiting, a console that keeps the keys it has
  // read asks the keyboard nothing for this.
  virtual bool KeyBuffered() { return KeyWaiting(); }
  // The moment bytes held back as the start of a key's sequence become keys
  // of their own (an ESC with nothing after it, the ESC key), by the steady
  // clock: a wait sleeps no longer. None when nothing is held back.
  virtual std::optional<std::chrono::steady_clock::time_point> HeldKeysDue() { return std::nullopt; }
  // Gives up the local screen and keyboard because the caller's line uses
  // the standard streams: from then on nothing is shown and no key comes.
  virtual void Detach() {}
  // The keyboard has reached its end (standard input a file or a pipe that
  // has ended, or none at all), and every key it gave has been read: no key
  // will ever come from it again.
  virtual bool KeyboardEnded() { return false; }
  // The keyboard was a terminal, and the terminal has hung up (its other
  // end closed) or ended: nobody is at the console any more.
  virtual bool HungUp() { return false; }
};

}  // namespace horasafe
