// The pause of a waiting loop that found no input: the door's waits look for
// a key, and between two looks they sleep until the caller's line or the
// local keyboard has something, the caller hangs up, or the moment comes at
// which the loop has to look again on its own (the inactivity limit, the end
// of a key's escape sequence, a modem's carrier to check).
#pragma once

#include <chrono>
#include <vector>

#include "platform/console.hpp"
#include "platform/line.hpp"

namespace horasafe {

// What may have changed while a pause slept, so that the look after it asks
// the line and the keyboard only where something can have come. A pause
// that cannot tell says that anything may have changed.
struct Woken {
  bool carrier = true;     // the caller may have hung up (or a carrier come)
  bool line_input = true;  // characters may have come from the caller
  bool keyboard = true;    // a key may have come at the local keyboard
};

class Waiter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Waiter() = default;
  // Called after a look for input found nothing: sleeps until input may
  // have come or the caller may have gone, and until `until` at the latest
  // (TimePoint::max(): no time of its own ends the pause).
  virtual Woken Idle(TimePoint until) = 0;
  // The moment, on the clock the pauses take their time from: how long the
  // rest of a key's sequence has been awaited is measured on it.
  virtual TimePoint Now() = 0;
};

// Sleeps in one poll() on the line's and the keyboard's descriptors. A
// caller's hang-up ends the pause at once on a line that reports it; the
// local keyboard's escape sequences end it when their time is up.
class PollWaiter : public Waiter {
 public:
  // How long a pause sleeps at most when poll() fails and nothing can be
  // waited on: the loop then looks again once a second.
  static constexpr std::chrono::seconds kBlindPause{1};

  PollWaiter(Line& line, Console& console) : line_(line), console_(console) {}
  Woken Idle(TimePoint until) override;
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

 private:
  // The descriptors of this pause; one that ended an earlier pause by a
  // hang-up alone is left out, so that it cannot turn the wait into a busy
  // loop should the look after it not take the hang-up up.
  std::vector<int> Watched();

  Line& line_;
  Console& console_;
  std::vector<int> hung_up_;
};

}  // namespace horasafe
