#include <map>
#include <string>

#include <gtest/gtest.h>

#include "terminal/terminal.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_line.hpp"
#include "tests/support/fake_waiter.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::FakeLine;
using testing::FakeWaiter;

// A caller on the line, a sysop at the keyboard, and a clock that moves one
// second with every pause of a wait; prompts allow 60 seconds.
struct InputFixture : ::testing::Test {
  InputFixture() {
    term.RemoteActive = true;
    timing.LastActivity = timing.SecondsSinceMidnight();
    waiter.TickSeconds(clock);
  }
  WaitLimits Caller() const { return WaitLimits::Caller(timing, 60); }
  // At each pause, run the action with the pause's number.
  void AtEachPause(const std::function<void(int)>& action) {
    waiter.idles = 0;
    waiter.on_idle = [this, action](int n) {
      FakeWaiter::AddSecond(clock);
      action(n);
    };
  }
  // At the given pause, run the action (type a key, drop the carrier).
  void AtPause(int pause, const std::function<void()>& action) {
    waiter.idles = 0;
    waiter.on_idle = [this, pause, action](int n) {
      FakeWaiter::AddSecond(clock);
      if (n == pause) action();
    };
  }

  FakeClock clock{LocalTime{2026, 12, 20, 14, 3, 9}};
  Timing timing{clock};
  CaptureConsole console;
  FakeLine line;
  FakeWaiter waiter;
  Terminal term{console, line, waiter};
};

TEST_F(InputFixture, TheLinesKeyIsTakenBeforeTheLocalOne) {
  line.Type("a");
  console.Type("b");
  term.GetKey();
  EXPECT_EQ(term.Key, "a");
  EXPECT_EQ(console.keys.size(), 1u);
  term.GetKey();
  EXPECT_EQ(term.Key, "b");
  term.GetKey();
  EXPECT_EQ(term.Key, "");
}

TEST_F(InputFixture, WithoutCarrierTheLineIsNotRead) {
  line.carrier = false;
  line.Type("a");
  term.GetKey();
  EXPECT_EQ(term.Key, "");
  EXPECT_EQ(line.receives, 0);
}

TEST_F(InputFixture, TheLineIsReadAlsoInALocalRun) {
  term.RemoteActive = false;
  line.Type("a");
  term.GetKey();
  EXPECT_EQ(term.Key, "a");
}

TEST_F(InputFixture, AZeroFromTheLineLetsTheKeyboardAnswer) {
  line.Type(std::string(1, '\0'));
  term.GetKey();
  EXPECT_EQ(term.Key, "");
  line.Type(std::string(1, '\0'));
  console.Type("k");
  term.GetKey();
  EXPECT_EQ(term.Key, "k");
}

TEST_F(InputFixture, ExtendedKeysOfTheLocalKeyboard) {
  const struct {
    const char* name;
    unsigned char scan_code;
    const char* key;
  } cases[] = {
      {"Home", 0x47, ""},  {"PgUp", 0x49, ""}, {"End", 0x4F, ""},   {"PgDn", 0x51, ""},
      {"Down", 0x50, "N"}, {"Up", 0x48, "P"},  {"Left", 0x4B, "P"}, {"Right", 0x4D, "N"},
      {"F1", 0x3B, ";"},   {"F10", 0x44, "D"}, {"Del", 0x53, "S"},
  };
  for (const auto& c : cases) {
    console.Type(std::string(1, '\0') + static_cast<char>(c.scan_code));
    term.GetKey();
    EXPECT_EQ(term.Key, c.key) << c.name;
    EXPECT_TRUE(console.keys.empty()) << c.name;
  }
  console.Type(std::string(1, '\0'));  // a zero with no scan code after it
  term.GetKey();
  EXPECT_EQ(term.Key, "");
}

TEST_F(InputFixture, LineEditingEchoesAndTakesBackspace) {
  term.LineDone = false;
  for (const char k : std::string("12\b3\x01\r")) {
    term.Key = std::string(1, k);
    term.LineEditStep();
  }
  EXPECT_EQ(term.InputLine, "13\x01");
  EXPECT_TRUE(term.LineDone);
  EXPECT_EQ(line.sent(), "12\b \b3?");
  EXPECT_EQ(console.screen, "12\b \b3?");
}

// Every control character typed into a line, after an "a": the editor's own
// keys keep their meaning, and any other is kept in the answer but shown on
// the caller's line and the local screen as '?', so no bell, escape sequence
// or cursor move of a caller reaches the sysop's screen.
TEST_F(InputFixture, ControlCharactersInALineShowAsAQuestionMark) {
  const struct {
    unsigned char code;
    const char* shown;
    std::string stored;
    bool done;
  } own_keys[] = {
      {0x08, "\b \b", "", false},  // Backspace takes the "a" off
      {0x0D, "", "a", true},       // Enter ends the line
      {0x1B, "", "a", false},      // the ESC key is no part of a line
  };
  for (unsigned char code = 1; code < 32; ++code) {
    SCOPED_TRACE(static_cast<int>(code));
    std::string shown = "?";
    std::string stored = std::string("a") + static_cast<char>(code);
    bool done = false;
    for (const auto& own : own_keys) {
      if (own.code == code) {
        shown = own.shown;
        stored = own.stored;
        done = own.done;
      }
    }
    term.InputLine.assign(1, 'a');  // not a literal: GCC 12 at -O3 takes that for an overlapping copy
    term.LineDone = false;
    line.sends.clear();
    console.screen.clear();
    term.Key = std::string(1, static_cast<char>(code));
    term.LineEditStep();
    EXPECT_EQ(line.sent(), shown);
    EXPECT_EQ(console.screen, shown);
    EXPECT_EQ(term.InputLine, stored);
    EXPECT_EQ(term.LineDone, done);
  }
}

// DEL from the line is a Backspace; a bell and a tab typed on the line show
// as '?' and stay in the answer, and a Backspace after one takes off exactly
// its one column.
TEST_F(InputFixture, ATypedLineWithControlCharactersFromTheLine) {
  line.Type(
      "ab\x7f\x07"
      "c\td\x7f\r");
  const WaitEnd end = term.ReadLine(Caller());
  EXPECT_EQ(end, WaitEnd::Answered);
  EXPECT_EQ(term.InputLine,
            "a\x07"
            "c\t");
  EXPECT_EQ(line.sent(), "ab\b \b?c?d\b \b");
  EXPECT_EQ(console.screen, "ab\b \b?c?d\b \b");
}

TEST_F(InputFixture, BackspaceOnAnEmptyLineSendsNothingAndChangesNothing) {
  term.Key = "\b";
  term.LineEditStep();
  EXPECT_EQ(term.InputLine, "");
  EXPECT_FALSE(term.LineDone);
  EXPECT_TRUE(line.sends.empty());
  EXPECT_EQ(console.screen, "");
}

TEST_F(InputFixture, AFullLineIsNotLengthened) {
  term.InputLine = std::string(255, 'x');
  term.Key = std::string(1, 'y');
  term.LineEditStep();
  EXPECT_EQ(term.InputLine, std::string(255, 'x'));
}

// GCC 12 at -O3 reports the memcpy inside std::string's _M_replace, reached
// when a one-character literal is assigned to a string, as copying up to
// 2^63 bytes that may overlap (-Wrestrict): a false positive, GCC bug
// 105329; the literal and the string's buffer are separate objects. A
// pragma around the statement alone does not reach it: it spans both tests.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
TEST_F(InputFixture, WaitForKeyKeepsTheMenuKey) {
  term.Key = "M";
  AtPause(3, [this] { line.Type("x\r"); });
  term.WaitForKey('\r', Caller());
  EXPECT_EQ(term.Key, "M");
  EXPECT_EQ(line.sent(), "");
}

TEST_F(InputFixture, WaitForKeyEndedByBackspaceRubsOutAndCancels) {
  term.Key = "W";
  console.Type("\b");
  term.WaitForKey('\r', Caller());
  EXPECT_EQ(term.Key, "\b");
  EXPECT_EQ(line.sent(), "\b \b");
}
#pragma GCC diagnostic pop

TEST_F(InputFixture, WaitForKeyGivesUpOnCarrierOrTime) {
  term.Key = "M";
  AtPause(5, [this] { line.carrier = false; });
  term.WaitForKey('\r', Caller());
  EXPECT_EQ(term.Key, "M");
  EXPECT_EQ(waiter.idles, 5);

  line.carrier = true;
  waiter.TickSeconds(clock);
  waiter.idles = 0;
  timing.LastActivity = timing.SecondsSinceMidnight();
  term.WaitForKey('\r', Caller());
  EXPECT_EQ(term.Key, "M");
  EXPECT_EQ(waiter.idles, 61);
}

TEST_F(InputFixture, DrainInputDropsWhatIsWaiting) {
  line.Type(std::string("ab\0c", 4));
  term.DrainInput(false);
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_EQ(line.sent(), "");

  line.Type(std::string("ab\0c", 4));
  term.DrainInput(true);
  EXPECT_EQ(line.sent(), "abc");
}

TEST_F(InputFixture, ChoiceIgnoresOtherKeysAndEchoesTheAcceptedOne) {
  line.Type("xzd");
  const auto menu = [](char k) { return k == 'D' || k == 'd' || k == 'Q' || k == 'q' || k == '\r'; };
  EXPECT_EQ(term.ReadChoice(menu, Caller(), true), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "d");
  EXPECT_EQ(line.sent(), "d");
}

TEST_F(InputFixture, ChoiceWithoutHotKeysIsConfirmedOrCancelled) {
  const auto any = AnyKey();
  line.Type("W\r");
  EXPECT_EQ(term.ReadChoice(any, Caller(), false), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "W");

  line.sends.clear();
  line.Type("W\b");
  EXPECT_EQ(term.ReadChoice(any, Caller(), false), WaitEnd::Cancelled);
  EXPECT_EQ(term.Key, "\b");
  EXPECT_EQ(line.sent(), "W\b \b");

  line.sends.clear();
  line.Type("\r");
  EXPECT_EQ(term.ReadChoice(any, Caller(), false), WaitEnd::Answered);
  EXPECT_EQ(line.sent(), "\r");

  line.sends.clear();
  line.Type("\b");  // taken as the answer itself: not echoed, nothing to confirm
  EXPECT_EQ(term.ReadChoice(any, Caller(), false), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "\b");
  EXPECT_EQ(line.sent(), "");
}

TEST_F(InputFixture, ChoiceEndsOnLostCarrierOrInactivityWithNoKey) {
  AtPause(2, [this] { line.carrier = false; });
  EXPECT_EQ(term.ReadChoice(AnyKey(), Caller(), true), WaitEnd::CarrierLost);
  EXPECT_EQ(term.Key, "");

  line.carrier = true;
  waiter.TickSeconds(clock);
  timing.LastActivity = timing.SecondsSinceMidnight();
  line.Type("x");  // a key the prompt does not take
  EXPECT_EQ(term.ReadChoice([](char k) { return k == 'Y'; }, Caller(), true), WaitEnd::TimedOut);
  EXPECT_EQ(term.Key, "");
  EXPECT_EQ(line.sent(), "");
}

TEST_F(InputFixture, ManagerWaitsOutlastTheCarrierWhenTheyMust) {
  // A prompt with the carrier test ends when the carrier goes ...
  AtPause(2, [this] { line.carrier = false; });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::CarrierOnly()), WaitEnd::CarrierLost);
  // ... the manager's main menu keeps waiting for the sysop's key, however long.
  AtPause(500, [this] { console.Type("L"); });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::KeyOnly()), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "L");
  // In a local run no carrier is looked for at all.
  term.RemoteActive = false;
  AtPause(3, [this] { console.Type("Q"); });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::CarrierOnly()), WaitEnd::Answered);
}

// The manager's waits in a run without a caller end once the local
// keyboard has reached its end: a line typed up to there is no answer. A
// caller's wait goes on, whatever the local keyboard.
TEST_F(InputFixture, AWaitUntilTheKeysEndEndsWhenNoKeyCanCome) {
  console.ends = true;
  term.RemoteActive = false;
  console.Type("ab");
  EXPECT_EQ(term.ReadLine(WaitLimits::CarrierOnly().UntilKeysEnd()), WaitEnd::NoMoreKeys);
  EXPECT_EQ(term.InputLine, "");
  EXPECT_EQ(console.screen, "ab");
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::KeyOnly().UntilKeysEnd()), WaitEnd::NoMoreKeys);
  EXPECT_EQ(term.Key, "");
  // Without the limit the wait goes on: the carrier test has nothing to
  // look at in a local run, so only a key ends it.
  AtPause(3, [this] { console.Type("Q"); });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::KeyOnly()), WaitEnd::Answered);
  term.RemoteActive = true;
  AtPause(3, [this] { line.Type("Y"); });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::KeyOnly().UntilKeysEnd()), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "Y");
}

// A caller's prompt in a local call ends at once when the console's terminal
// hangs up, at the menu, at the Enter that confirms a key and at an amount;
// the manager's prompts and a call with a caller on the line do not look.
TEST_F(InputFixture, ACallersPromptEndsWhenTheConsoleHangsUp) {
  term.RemoteActive = false;
  console.hangs_up = true;
  waiter.idles = 0;
  EXPECT_EQ(term.ReadChoice(AnyKey(), Caller(), true), WaitEnd::NoMoreKeys);
  console.Type("D");
  EXPECT_EQ(term.ReadChoice(AnyKey(), Caller(), false), WaitEnd::Answered);
  console.Type("5");
  EXPECT_EQ(term.ReadAmount(Caller()), WaitEnd::NoMoreKeys);
  EXPECT_EQ(term.InputLine, "");
  EXPECT_EQ(waiter.idles, 0);  // none of them slept
  EXPECT_TRUE(term.ConsoleHungUp());

  AtPause(3, [this] { console.Type("Q"); });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), WaitLimits::KeyOnly()), WaitEnd::Answered);
  term.RemoteActive = true;
  EXPECT_FALSE(term.ConsoleHungUp());
  AtPause(3, [this] { line.Type("Y"); });
  EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), Caller()), WaitEnd::Answered);
}

TEST_F(InputFixture, LineInput) {
  AtPause(2, [this] { line.Type("Mary\b\by\r"); });
  EXPECT_EQ(term.ReadLine(Caller()), WaitEnd::Answered);
  EXPECT_EQ(term.InputLine, "May");
  EXPECT_EQ(line.sent(), "Mary\b \b\b \by");
}

TEST_F(InputFixture, ALineWhoseTimeRanOutIsNoAnswer) {
  // Typing starts at once; the time counts from the prompt, not from the keys.
  AtPause(1, [this] { line.Type("Mar"); });
  EXPECT_EQ(term.ReadLine(Caller()), WaitEnd::TimedOut);
  EXPECT_EQ(term.InputLine, "");
  EXPECT_FALSE(term.LineDone);
}

TEST_F(InputFixture, AnAmountWhoseTimeRanOutKeepsItsCharacters) {
  AtPause(1, [this] { line.Type("10"); });
  EXPECT_EQ(term.ReadAmount(Caller()), WaitEnd::TimedOut);
  EXPECT_EQ(term.InputLine, "10");
}

TEST_F(InputFixture, ALineCutByTheCarrierKeepsWhatWasTyped) {
  line.Type("12");
  AtPause(3, [this] { line.carrier = false; });
  EXPECT_EQ(term.ReadAmount(Caller()), WaitEnd::CarrierLost);
  EXPECT_EQ(term.InputLine, "12");
  line.carrier = true;
  line.Type("7");
  AtPause(2, [this] { line.carrier = false; });
  EXPECT_EQ(term.ReadLine(Caller()), WaitEnd::CarrierLost);
  EXPECT_EQ(term.InputLine, "7");
}

const std::string kDel(1, '\x7f');  // the Backspace key of today's terminals
const std::string kEsc(1, '\x1b');

// What a caller's terminal sends at an amount prompt, in pieces: each at the
// pause it is typed in (0: before the prompt's wait starts; a pause takes
// 20 ms on the waiter's clock). Backspace and DEL erase alike, the sequences
// of cursor and function keys change nothing, and a lone ESC is the ESC key
// once 100 ms have passed without the rest of a sequence; none of them
// shows.
struct TypedCase {
  const char* name;
  std::map<int, std::string> pieces;
  std::string line;    // the amount as typed
  std::string echo;    // what the caller's screen got
  bool local = false;  // typed at the local keyboard instead
};

TEST_F(InputFixture, KeysOfTodaysTerminalsAtAnAmount) {
  const TypedCase cases[] = {
      {"Backspace", {{0, "29\b0\r"}}, "20", "29\b \b0"},
      {"Delete", {{0, "29" + kDel + "0\r"}}, "20", "29\b \b0"},
      {"DeleteOnAnEmptyLine", {{0, kDel + "5" + kDel + kDel + "7\r"}}, "7", "5\b \b7"},
      {"UpArrow", {{0, "2\x1b[A0\r"}}, "20", "20"},
      {"UpArrowInApplicationMode", {{0, "2\x1bOA0\r"}}, "20", "20"},
      {"F1", {{0, "2\x1bOP0\r"}}, "20", "20"},
      {"F5", {{0, "2\x1b[15~0\r"}}, "20", "20"},
      {"ShiftRight", {{0, "2\x1b[1;2C0\r"}}, "20", "20"},
      {"Insert", {{0, "2\x1b[2~0\r"}}, "20", "20"},
      {"AnArrowSplitAcrossReads", {{0, "2\x1b"}, {1, "["}, {2, "A0\r"}}, "20", "20"},
      {"TheRestOfASequenceWithinTheTimeLimit", {{0, "2\x1b"}, {4, "[A0\r"}}, "20", "20"},
      {"ALoneEscThenADigitAfterTheTimeLimit", {{0, "2\x1b"}, {6, "0\r"}}, "20", "20"},
      {"ALoneEscThenABracketAfterTheTimeLimit", {{0, "\x1b"}, {6, "[5\r"}}, "[5", "[5"},
      {"EscThenADigitAtOnce", {{0, kEsc + "5\r"}}, "5", "5"},
      {"DeleteAtTheLocalKeyboard", {{0, "29" + kDel + "0\r"}}, "20", "29\b \b0", true},
      {"EscAtTheLocalKeyboard", {{0, "2" + kEsc + "0\r"}}, "20", "20", true},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    line.sends.clear();
    const auto type_at = [&](int pause) {
      const auto piece = c.pieces.find(pause);
      if (piece == c.pieces.end()) return;
      c.local ? console.Type(piece->second) : line.Type(piece->second);
    };
    type_at(0);
    AtEachPause(type_at);
    timing.LastActivity = timing.SecondsSinceMidnight();
    EXPECT_EQ(term.ReadAmount(Caller()), WaitEnd::Answered);
    EXPECT_EQ(term.InputLine, c.line);
    EXPECT_EQ(line.sent(), c.echo);
  }
}

// Where a single key is asked for, DEL is the Backspace that cancels a menu
// choice instead of the Enter that confirms it, or that the transfer's
// candidate prompt takes as no answer; the caller's cursor keys are no keys,
// and the ESC key is taken where any key is but shows nothing.
TEST_F(InputFixture, SingleKeysOfTodaysTerminals) {
  const auto menu = [](char k) { return k == 'd' || k == 'D' || k == '\r'; };
  for (const char* erase : {"\b", "\x7f"}) {
    SCOPED_TRACE(erase[0] == '\b' ? "Backspace" : "Delete");
    line.sends.clear();
    line.Type(std::string("W") + erase);
    EXPECT_EQ(term.ReadChoice(AnyKey(), Caller(), false), WaitEnd::Cancelled);
    EXPECT_EQ(term.Key, "\b");
    EXPECT_EQ(line.sent(), "W\b \b");

    line.sends.clear();
    line.Type(erase);
    EXPECT_EQ(term.ReadChoice(AnyKey(), Caller(), true), WaitEnd::Answered);
    EXPECT_EQ(term.Key, "\b");
    EXPECT_EQ(line.sent(), "");

    term.Key = "M";
    line.Type(erase);
    term.WaitForKey('\r', Caller());
    EXPECT_EQ(term.Key, "\b");
    EXPECT_EQ(line.sent(), "\b \b");
  }
  line.sends.clear();
  line.Type("\x1b[A\x1b[B\x1bOPd");
  EXPECT_EQ(term.ReadChoice(menu, Caller(), true), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "d");
  EXPECT_EQ(line.sent(), "d");

  line.sends.clear();
  line.Type("\x1b");
  EXPECT_EQ(term.ReadChoice(AnyKey(), Caller(), true), WaitEnd::Answered);
  EXPECT_EQ(term.Key, "\x1b");
  EXPECT_EQ(line.sent(), "");
}

// The menu and the amount prompts drop what was typed ahead: keys the
// terminal has read from the line already go with it, while the start of a
// sequence stays, so that its rest is no key when it comes.
TEST_F(InputFixture, DrainInputKeepsTheStartOfASequence) {
  line.Type(kEsc + "5");  // the ESC key and 5, read together
  term.GetKey();
  EXPECT_EQ(term.Key, "\x1b");
  term.DrainInput(false);
  term.GetKey();
  EXPECT_EQ(term.Key, "");

  line.Type("7\x1b[");
  term.DrainInput(false);
  line.Type("A8");
  term.GetKey();
  EXPECT_EQ(term.Key, "8");
  EXPECT_EQ(line.sent(), "");
}

// How long the pause of an idle wait is asked to last at most: until the
// moment the wait has to look again on its own, not a tick at a time. The
// caller's limits end the wait once more than the inactivity seconds have
// passed, which on a clock partway into its second comes that much sooner;
// the manager's waits have no time of their own; the rest of a caller's
// escape sequence is awaited 100 ms from its ESC; a line whose hang-up does
// not wake a pause (a modem's) is looked at every second.
TEST_F(InputFixture, WhatAPauseIsAskedToLast) {
  using std::chrono::milliseconds;
  constexpr auto kUntilInput = FakeWaiter::kUntilInput;
  struct Case {
    const char* name;
    WaitLimits limits;
    milliseconds into_second;
    const char* typed;  // before the wait
    bool reports_hang_up;
    Waiter::TimePoint::duration asked;
  };
  const Case cases[] = {
      {"a caller's prompt", Caller(), milliseconds(0), "", true, milliseconds(61000)},
      {"partway into the clock's second", Caller(), milliseconds(400), "", true, milliseconds(60600)},
      {"the help text's last prompt", WaitLimits::Caller(timing, 120), milliseconds(0), "", true, milliseconds(121000)},
      {"a manager's prompt", WaitLimits::CarrierOnly(), milliseconds(0), "", true, kUntilInput},
      {"the manager's main menu", WaitLimits::KeyOnly(), milliseconds(0), "", true, kUntilInput},
      {"an ESC from the caller", Caller(), milliseconds(0), "\x1b", true, milliseconds(100)},
      {"the start of a sequence", WaitLimits::KeyOnly(), milliseconds(0), "\x1b[1", true, milliseconds(100)},
      {"a modem's line", Caller(), milliseconds(0), "", false, milliseconds(1000)},
      {"a modem's line at a manager's prompt", WaitLimits::CarrierOnly(), milliseconds(0), "", false,
       milliseconds(1000)},
      {"an ESC on a modem's line", Caller(), milliseconds(0), "\x1b", false, milliseconds(100)},
  };
  for (const Case& c : cases) {
    clock.into_second = c.into_second;
    line.reports_hang_up = c.reports_hang_up;
    timing.LastActivity = timing.SecondsSinceMidnight();
    line.Type(c.typed);
    waiter.asked.clear();
    AtPause(1, [this] { line.Type("~y"); });  // "~" ends a sequence begun
    EXPECT_EQ(term.WaitForAcceptedKey([](char k) { return k == 'y'; }, c.limits), WaitEnd::Answered) << c.name;
    ASSERT_FALSE(waiter.asked.empty()) << c.name;
    EXPECT_EQ(waiter.asked.front(), c.asked) << c.name;
    term.DrainInput(false);
  }
}

// An idle wait sleeps once, to the moment its limit comes, and a hang-up in
// that sleep ends it just as well; only on a line whose hang-up does not
// wake a pause (a modem's) does the wait look again every second.
TEST_F(InputFixture, AnIdleWaitSleepsOnceToWhatEndsIt) {
  struct Case {
    const char* name;
    bool reports_hang_up;
    bool hangs_up;  // in the first pause
    WaitEnd end;
    int pauses;
  };
  const Case cases[] = {
      {"idle to the inactivity limit", true, false, WaitEnd::TimedOut, 1},
      {"a hang-up in the sleep", true, true, WaitEnd::CarrierLost, 1},
      {"idle on a modem's line", false, false, WaitEnd::TimedOut, 61},
      {"a modem's carrier lost", false, true, WaitEnd::CarrierLost, 1},
  };
  for (const Case& c : cases) {
    line.reports_hang_up = c.reports_hang_up;
    line.carrier = true;
    timing.LastActivity = timing.SecondsSinceMidnight();
    waiter.idles = 0;
    waiter.asked.clear();
    waiter.on_idle = [this, &c](int) {
      if (c.hangs_up) {
        line.carrier = false;
        return;
      }
      // The pause sleeps as long as it was asked to.
      for (auto left = waiter.asked.back(); left > Waiter::TimePoint::duration::zero();
           left -= std::chrono::seconds(1)) {
        FakeWaiter::AddSecond(clock);
      }
    };
    EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), Caller()), c.end) << c.name;
    EXPECT_EQ(waiter.idles, c.pauses) << c.name;
    EXPECT_EQ(waiter.asked.front(), std::chrono::seconds(c.reports_hang_up ? 61 : 1)) << c.name;
  }
}

// The look after a pause asks the line only what the pause may have seen
// change: after a pause that saw nothing on a line that reports its hang-up,
// nothing at all; on a modem's line, its carrier. The look before the first
// pause asks the carrier and for characters once each.
TEST_F(InputFixture, TheLookAfterAQuietPauseAsksTheLineOnlyWhatCanHaveChanged) {
  struct Case {
    const char* name;
    bool reports_hang_up;
    Woken woken;
    int calls;
  };
  const Case cases[] = {
      {"nothing came", true, Woken{false, false, false}, 2},
      {"a modem's carrier to look at", false, Woken{true, false, false}, 2 + 61},
      {"a pause that cannot tell", true, Woken{}, 2 + 61 * 2},
  };
  for (const Case& c : cases) {
    line.reports_hang_up = c.reports_hang_up;
    line.calls = 0;
    waiter.woken = c.woken;
    timing.LastActivity = timing.SecondsSinceMidnight();
    AtEachPause([](int) {});
    EXPECT_EQ(term.WaitForAcceptedKey(AnyKey(), Caller()), WaitEnd::TimedOut) << c.name;
    EXPECT_EQ(line.calls, c.calls) << c.name;
  }
}

TEST_F(InputFixture, AStandardStreamsLineTakesTheConsole) {
  struct StdioLine : FakeLine {
    bool UsesStandardStreams() const override { return true; }
  } stdio_line;
  struct DetachingConsole : CaptureConsole {
    void Detach() override { detached = true; }
    bool detached = false;
  } detaching;
  Terminal t(detaching, stdio_line, waiter);
  EXPECT_TRUE(detaching.detached);
}

}  // namespace
}  // namespace horasafe
