// The door's terminal: the caller's line and the local console together,
// with the serial driver's calls, output with colour, and key and line input
// from both ends of the call.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/key_decoder.hpp"
#include "platform/line.hpp"
#include "platform/wait.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

inline constexpr char kBackspace = '\x08';
inline constexpr char kEnter = '\r';
inline constexpr char kEscape = '\x1b';
// What today's terminals send for their Backspace key; a key of its own on
// neither end of the call.
inline constexpr char kDelete = '\x7f';

// How long the rest of a cursor or function key's sequence from the caller
// may take to follow its ESC before the ESC is the ESC key alone. A caller's
// terminal sends a key's sequence at once, but a modem at 300 bits per second
// takes 33 ms for each of its bytes (110 bits per second 91 ms), and a
// network may carry the bytes in two packets; 100 ms covers the slow line and
// is still no delay a caller notices after a lone ESC. The wait counts from
// the last byte received.
inline constexpr std::chrono::milliseconds kCallerEscapeWait{100};

// How often a wait for input looks at a line whose hang-up does not wake it
// (a modem's carrier): a caller who hangs up there is noticed within this.
inline constexpr std::chrono::seconds kCarrierLook{1};

// What ends a wait for input besides the input itself.
struct WaitLimits {
  // The caller's carrier has gone; tested only while RemoteActive.
  bool carrier = true;
  // More than `inactivity` seconds since timing->LastActivity; no limit
  // without a timing.
  const Timing* timing = nullptr;
  int inactivity = 0;
  // No caller is on the line and the local keyboard has reached its end (a
  // file or a pipe that has ended): no key can come, and the wait ends.
  bool keyboard_end = false;
  // No caller is on the line and the local keyboard, a terminal, has hung
  // up: nobody is at the console, and the wait ends.
  bool console_hang_up = false;

  // The caller's prompts: carrier, inactivity and, for a call at the local
  // console, the console's hang-up.
  static WaitLimits Caller(const Timing& timing, int inactivity) { return {true, &timing, inactivity, false, true}; }
  // The bank manager's prompts: the carrier only.
  static WaitLimits CarrierOnly() { return {true, nullptr, 0}; }
  // The bank manager's main menu: nothing but a key ends the wait.
  static WaitLimits KeyOnly() { return {false, nullptr, 0}; }
  // These limits, and the wait ends as well once no key can come.
  WaitLimits UntilKeysEnd() const {
    WaitLimits limits = *this;
    limits.keyboard_end = true;
    return limits;
  }
};

// How a wait for input ended.
enum class WaitEnd {
  Answered,     // the key was accepted, or Enter ended the line
  Cancelled,    // Backspace instead of the Enter that confirms a key
  CarrierLost,  // the caller's carrier went while waiting
  TimedOut,     // the inactivity limit passed
  NoMoreKeys,   // no caller, and the local keyboard has reached its end or hung up
};

// Tells whether a waiting loop takes a key (Key, one character).
using KeyFilter = std::function<bool(char key)>;
KeyFilter AnyKey();

class Terminal {
 public:
  // Waits between looks for input sleep on the line and the keyboard.
  Terminal(Console& console, Line& line);
  // Waits go to the given waiter (a test's waiter moves a fake clock).
  Terminal(Console& console, Line& line, Waiter& waiter);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The serial driver's calls on the caller's line.
  bool CarrierDetect();
  bool DataReady();
  void SendChar(char c);
  // The received character, or 0 at once when none is waiting.
  unsigned char ReceiveChar();
  void FlushOutput();
  // True when the driver answers (the line could be prepared).
  bool FossilInit();
  void FossilDeinit();

  // Every text for the caller: mirrored on the local screen and sent to the
  // line (with AVATAR colour codes for an AVATAR caller); local only when no
  // caller is on the line, and nothing at all once the carrier has gone.
  void Output(std::string_view text);

  // Looks once for a key, the line first, then the local keyboard; sets Key.
  // The escape sequences of the caller's cursor and function keys give no
  // key (the local keyboard's read as its DOS keys), and DEL from either end
  // is Backspace.
  void GetKey();
  // Applies Key to InputLine and LineDone, with echo.
  void LineEditStep();
  // Waits for the expected key or Backspace (or the limits); Key is then
  // again the key it held before, or Backspace.
  void WaitForKey(char expected, const WaitLimits& limits);
  // Reads and drops every key waiting on the line, echoing it when asked; the
  // start of a key's sequence stays, so that its rest is known when it comes.
  void DrainInput(bool echo);

  // Repeats GetKey until the filter takes Key or a limit ends the wait; Key
  // is empty unless it was taken.
  WaitEnd WaitForAcceptedKey(const KeyFilter& accepts, const WaitLimits& limits);
  // A menu or yes/no answer: waits for a key the filter takes, echoes it
  // (Backspace excepted) and, without hot keys, waits for the Enter that
  // confirms it; Backspace then cancels the choice. A confirmation ended by
  // the limits keeps the key (the prompting code sees the carrier or the
  // time itself).
  WaitEnd ReadChoice(const KeyFilter& accepts, const WaitLimits& limits, bool hot_keys);
  // A typed line: InputLine and LineDone start empty; a line whose time ran
  // out, or that no key can end any more, is no answer and comes back empty,
  // even if characters were typed.
  WaitEnd ReadLine(const WaitLimits& limits);
  // An amount: as ReadLine, but when the time runs out the characters typed
  // so far are kept (and TimedOut tells that the time ran out).
  WaitEnd ReadAmount(const WaitLimits& limits);

  Console& console() { return console_; }
  Line& line() { return line_; }

  bool RemoteActive = false;  // a caller is on the line
  bool AvatarMode = false;    // the line copy gets AVATAR colour codes

  std::string Key;        // the key of the last GetKey; empty when none
  std::string InputLine;  // the line being typed (at most 255 characters)
  bool LineDone = false;  // Enter has ended the line

  // A caller was on the line and the carrier has gone.
  bool CarrierGone();
  // No caller is on the line and the local console's terminal has hung up.
  bool ConsoleHungUp();
  // More than the limits' inactivity seconds since their LastActivity.
  static bool TimeRanOut(const WaitLimits& limits);

 private:
  WaitEnd TypeLine(const WaitLimits& limits, bool keep_on_time_out);
  bool NoKeyCanCome(const WaitLimits& limits);
  // One look of a waiting loop: GetKey, asking the line and the keyboard
  // only what the pause before the look may have changed.
  void LookForKey(const Woken& changed);
  // Sleeps after a look that found nothing until input may have come, the
  // caller may have gone, or the loop must look again on its own: when the
  // limits' inactivity test turns, when the rest of an escape sequence from
  // the caller is overdue, and every kCarrierLook on a line whose hang-up
  // does not wake the pause.
  Woken Pause(const WaitLimits& limits);
  // Between two looks of a waiting loop: a pause after a look that found
  // nothing; after one that found a key, none, and the next look asks all.
  Woken BeforeNextLook(const WaitLimits& limits);
  // The limits' carrier test after a look: the carrier as the look found
  // it, or, once a key has been echoed since (sending it may have found the
  // caller gone), as the line tells now.
  bool CarrierLostInWait(const WaitLimits& limits, bool echoed);
  std::string LineKey(bool ask_line = true);
  std::string LocalKey();
  void Echo(const std::string& key);

  Console& console_;
  Line& line_;
  std::unique_ptr<Waiter> own_waiter_;
  Waiter& waiter_;
  // What the caller's terminal sent, turned into keys as the local
  // keyboard's are; keys decoded but not yet taken wait in line_keys_.
  KeyDecoder line_decoder_{kCallerEscapeWait};
  std::deque<unsigned char> line_keys_;
  bool carrier_ = false;  // the carrier as the last look found it
};

}  // namespace horasafe
