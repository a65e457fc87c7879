// Key and line input from the caller's line and the local keyboard.
#include "terminal/terminal.hpp"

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

void Terminal::GetKey() {
  Key.clear();
  if (CarrierDetect() && DataReady()) Key = std::string(1, static_cast<char>(ReceiveChar()));
  // The local keyboard only when the line gave nothing; its key then stays
  // in the keyboard buffer for the next look.
  if ((Key.empty() || Key[0] == '\0') && console_.KeyWaiting()) {
    const unsigned char c = console_.ReadKey();
    if (c != 0) {
      Key = std::string(1, static_cast<char>(c));
    } else {
      const unsigned char scan_code = console_.KeyWaiting() ? console_.ReadKey() : 0;
      if (scan_code != 0) Key = ExtendedKey(scan_code);
    }
  }
  if (Key.size() == 1 && Key[0] == '\0') Key.clear();
}

void Terminal::LineEditStep() {
  if (Key.empty()) return;
  const char key = Key[0];
  if (key == kBackspace && !InputLine.empty()) {
    Output(kRubOut);
    InputLine.pop_back();
  }
  if (key == kEnter) LineDone = true;
  if (!LineDone && key != kBackspace) {
    Output(Key);
    if (InputLine.size() < kMaxText) InputLine += key;
  }
}

bool Terminal::CarrierGone() { return RemoteActive && !CarrierDetect(); }

bool Terminal::TimeRanOut(const WaitLimits& limits) {
  return limits.timing != nullptr &&
         limits.timing->SecondsSinceMidnight() - limits.timing->LastActivity > limits.inactivity;
}

void Terminal::WaitForKey(char expected, const WaitLimits& limits) {
  std::string remembered = Key;
  for (;;) {
    GetKey();
    if (Key.size() == 1 && Key[0] == kBackspace) {
      Output(kRubOut);
      remembered = Key;
      break;
    }
    if (Key.size() == 1 && Key[0] == expected) break;
    if (limits.carrier && CarrierGone()) break;
    if (TimeRanOut(limits)) break;
    if (Key.empty()) waiter_.Idle();
  }
  Key = remembered;
}

void Terminal::DrainInput(bool echo) {
  while (DataReady()) {
    const unsigned char c = ReceiveChar();
    if (echo && c != 0) Output(std::string(1, static_cast<char>(c)));
  }
}

WaitEnd Terminal::WaitForAcceptedKey(const KeyFilter& accepts, const WaitLimits& limits) {
  for (;;) {
    GetKey();
    if (!Key.empty() && accepts(Key[0])) return WaitEnd::Answered;
    if (limits.carrier && CarrierGone()) {
      Key.clear();
      return WaitEnd::CarrierLost;
    }
    if (TimeRanOut(limits)) {
      Key.clear();
      return WaitEnd::TimedOut;
    }
    if (Key.empty()) waiter_.Idle();
  }
}

WaitEnd Terminal::ReadChoice(const KeyFilter& accepts, const WaitLimits& limits, bool hot_keys) {
  const WaitEnd end = WaitForAcceptedKey(accepts, limits);
  if (end != WaitEnd::Answered) return end;
  const char key = Key[0];
  if (key == kBackspace) return WaitEnd::Answered;
  Output(Key);
  if (hot_keys || key == kEnter) return WaitEnd::Answered;
  WaitForKey(kEnter, limits);
  return (Key.size() == 1 && Key[0] == kBackspace) ? WaitEnd::Cancelled : WaitEnd::Answered;
}

WaitEnd Terminal::TypeLine(const WaitLimits& limits, bool keep_on_time_out) {
  LineDone = false;
  InputLine.clear();
  for (;;) {
    GetKey();
    LineEditStep();
    if (LineDone) break;
    if (limits.carrier && CarrierGone()) break;
    if (TimeRanOut(limits)) break;
    if (Key.empty()) waiter_.Idle();
  }
  if (TimeRanOut(limits)) {
    if (!keep_on_time_out) InputLine.clear();
    return WaitEnd::TimedOut;
  }
  return LineDone ? WaitEnd::Answered : WaitEnd::CarrierLost;
}

WaitEnd Terminal::ReadLine(const WaitLimits& limits) { return TypeLine(limits, false); }

WaitEnd Terminal::ReadAmount(const WaitLimits& limits) { return TypeLine(limits, true); }

}  // namespace horasafe
