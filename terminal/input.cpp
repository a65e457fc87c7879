// Key and line input from the caller's line and the local keyboard.
#include "terminal/terminal.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace horasafe {

namespace {

const char kRubOut[] = "\b \b";  // takes the last echoed character off the screen

// An extended key of the local keyboard, by its scan code: the cursor keys
// step the bank manager's records, Home, End, PgUp and PgDn give nothing,
// and every other key gives the character of its scan code (F1 gives ";").
std::string ExtendedKey(unsigned char scan_code) {
  switch (scan_code) {
    case scan::kHome:
    case scan::kPgUp:
    case scan::kEnd:
    case scan::kPgDn: return std::string();
    case scan::kDown:
    case scan::kRight: return "N";
    case scan::kUp:
    case scan::kLeft: return "P";
    default: return std::string(1, static_cast<char>(scan_code));
  }
}

}  // namespace

KeyFilter AnyKey() {
  return [](char) { return true; };
}

void Terminal::GetKey() { LookForKey(Woken{}); }

// After a pause that saw nothing on the line's descriptor, the carrier is as
// the last look found it (on a line that reports its hang-up) and no
// character has come; after one that saw nothing on the keyboard's, no key
// has, but for those the keyboard held back as the start of a sequence.
void Terminal::LookForKey(const Woken& changed) {
  Key.clear();
  if (changed.carrier) carrier_ = CarrierDetect();
  if (carrier_) Key = LineKey(changed.line_input);
  // The local keyboard only when the line gave nothing; its key then stays
  // in the keyboard buffer for the next look.
  if (Key.empty() && (changed.keyboard ? console_.KeyWaiting() : console_.KeyBuffered())) Key = LocalKey();
  if (Key.size() == 1 && Key[0] == kDelete) Key = std::string(1, kBackspace);
}

// The next key from the caller's line; empty when none has come. Bytes are
// read only as far as the key needs, so that keys typed ahead wait on the
// line. A NUL is no key, and neither is a cursor or function key: the door
// has no use for them from the caller, and the bytes of their sequences must
// neither show nor go into an answer. An ESC waits for the rest of its
// sequence, and is the ESC key when nothing follows in time. Without
// ask_line only what was read already is looked at.
std::string Terminal::LineKey(bool ask_line) {
  const Waiter::TimePoint now = waiter_.Now();
  for (;;) {
    line_decoder_.Take(line_keys_, now);
    while (!line_keys_.empty() && line_keys_.front() == 0) {
      line_keys_.pop_front();  // an extended key: 0, then its scan code
      if (!line_keys_.empty()) line_keys_.pop_front();
    }
    if (!line_keys_.empty()) {
      const unsigned char key = line_keys_.front();
      line_keys_.pop_front();
      return std::string(1, static_cast<char>(key));
    }
    if (!ask_line || !DataReady()) return std::string();
    const unsigned char c = ReceiveChar();
    line_decoder_.Feed(&c, 1, now);
  }
}

// A key from the local keyboard, which has one waiting.
std::string Terminal::LocalKey() {
  const unsigned char c = console_.ReadKey();
  if (c != 0) return std::string(1, static_cast<char>(c));
  const unsigned char scan_code = console_.KeyWaiting() ? console_.ReadKey() : 0;
  return scan_code != 0 ? ExtendedKey(scan_code) : std::string();
}

// A key as the door shows it. The ESC key shows nothing: on the caller's
// screen and the local one it would begin a control sequence that the
// caller's next keys could finish.
void Terminal::Echo(const std::string& key) {
  if (key.size() == 1 && key[0] == kEscape) return;
  Output(key);
}

void Terminal::LineEditStep() {
  if (Key.empty()) return;
  const char key = Key[0];
  if (key == kBackspace && !InputLine.empty()) {
    Output(kRubOut);
    InputLine.pop_back();
  }
  if (key == kEnter) LineDone = true;
  // The ESC key is no part of a line. Any other control character is kept
  // in the line as typed but shown as Printable shows it, one '?' for it, so
  // that a caller can neither ring nor drive the sysop's screen through an
  // answer, and a Backspace still takes off exactly the one column.
  if (!LineDone && key != kBackspace && key != kEscape) {
    Output(Printable(Key));
    if (InputLine.size() < kMaxText) InputLine += key;
  }
}

bool Terminal::CarrierGone() { return RemoteActive && !CarrierDetect(); }

bool Terminal::TimeRanOut(const WaitLimits& limits) {
  return limits.timing != nullptr &&
         limits.timing->SecondsSinceMidnight() - limits.timing->LastActivity > limits.inactivity;
}

bool Terminal::ConsoleHungUp() { return !RemoteActive && console_.HungUp(); }

bool Terminal::NoKeyCanCome(const WaitLimits& limits) {
  if (RemoteActive) return false;
  return (limits.keyboard_end && console_.KeyboardEnded()) || (limits.console_hang_up && console_.HungUp());
}

Woken Terminal::Pause(const WaitLimits& limits) {
  const Waiter::TimePoint now = waiter_.Now();
  Waiter::TimePoint until = Waiter::TimePoint::max();
  if (limits.timing != nullptr) {
    // The inactivity test holds once more than `inactivity` seconds have
    // passed since LastActivity.
    until = now + limits.timing->TimeUntil(limits.timing->LastActivity + limits.inactivity + 1);
  }
  if (line_decoder_.Holding()) until = std::min(until, line_decoder_.HeldUntil());
  if (!line_.ReportsHangUp()) until = std::min<Waiter::TimePoint>(until, now + kCarrierLook);
  return waiter_.Idle(until);
}

Woken Terminal::BeforeNextLook(const WaitLimits& limits) { return Key.empty() ? Pause(limits) : Woken{}; }

bool Terminal::CarrierLostInWait(const WaitLimits& limits, bool echoed) {
  if (!limits.carrier) return false;
  return echoed ? CarrierGone() : RemoteActive && !carrier_;
}

void Terminal::WaitForKey(char expected, const WaitLimits& limits) {
  std::string remembered = Key;
  Woken changed;
  for (;;) {
    LookForKey(changed);
    if (Key.size() == 1 && Key[0] == kBackspace) {
      Output(kRubOut);
      remembered = Key;
      break;
    }
    if (Key.size() == 1 && Key[0] == expected) break;
    if (CarrierLostInWait(limits, false)) break;
    if (TimeRanOut(limits)) break;
    if (NoKeyCanCome(limits)) break;
    changed = BeforeNextLook(limits);
  }
  Key = remembered;
}

void Terminal::DrainInput(bool echo) {
  // Keys read from the line already but not yet taken go as well.
  for (std::string key = LineKey(); !key.empty(); key = LineKey()) {
    if (echo) Echo(key);
  }
}

WaitEnd Terminal::WaitForAcceptedKey(const KeyFilter& accepts, const WaitLimits& limits) {
  Woken changed;
  for (;;) {
    LookForKey(changed);
    if (!Key.empty() && accepts(Key[0])) return WaitEnd::Answered;
    if (CarrierLostInWait(limits, false)) {
      Key.clear();
      return WaitEnd::CarrierLost;
    }
    if (TimeRanOut(limits)) {
      Key.clear();
      return WaitEnd::TimedOut;
    }
    if (NoKeyCanCome(limits)) {
      Key.clear();
      return WaitEnd::NoMoreKeys;
    }
    changed = BeforeNextLook(limits);
  }
}

WaitEnd Terminal::ReadChoice(const KeyFilter& accepts, const WaitLimits& limits, bool hot_keys) {
  const WaitEnd end = WaitForAcceptedKey(accepts, limits);
  if (end != WaitEnd::Answered) return end;
  const char key = Key[0];
  if (key == kBackspace) return WaitEnd::Answered;
  Echo(Key);
  if (hot_keys || key == kEnter) return WaitEnd::Answered;
  WaitForKey(kEnter, limits);
  return (Key.size() == 1 && Key[0] == kBackspace) ? WaitEnd::Cancelled : WaitEnd::Answered;
}

WaitEnd Terminal::TypeLine(const WaitLimits& limits, bool keep_on_time_out) {
  LineDone = false;
  InputLine.clear();
  Woken changed;
  for (;;) {
    LookForKey(changed);
    LineEditStep();
    if (LineDone) break;
    if (CarrierLostInWait(limits, !Key.empty())) break;
    if (TimeRanOut(limits)) break;
    if (NoKeyCanCome(limits)) break;
    changed = BeforeNextLook(limits);
  }
  if (TimeRanOut(limits)) {
    if (!keep_on_time_out) InputLine.clear();
    return WaitEnd::TimedOut;
  }
  if (LineDone) return WaitEnd::Answered;
  if (NoKeyCanCome(limits)) {
    InputLine.clear();
    return WaitEnd::NoMoreKeys;
  }
  return WaitEnd::CarrierLost;
}

WaitEnd Terminal::ReadLine(const WaitLimits& limits) { return TypeLine(limits, false); }

WaitEnd Terminal::ReadAmount(const WaitLimits& limits) { return TypeLine(limits, true); }

}  // namespace horasafe
