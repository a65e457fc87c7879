// The pause of a polling loop that found no input: the door's waits look for
// a key over and over, and between two looks they sleep until the caller's
// line or the local keyboard has something, or a short while has passed.
#pragma once

#include <chrono>

#include "platform/console.hpp"
#include "platform/line.hpp"

namespace horasafe {

class Waiter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Waiter() = default;
  // Called after a look for input found nothing.
  virtual void Idle() = 0;
  // The moment, on the clock the pauses take their time from: how long the
  // rest of a key's sequence has been awaited is measured on it.
  virtual TimePoint Now() = 0;
};

// Sleeps in poll() on the line's and the keyboard's descriptors, for at most
// the given time (about 20 ms: short enough that a key is answered at once,
// long enough that an idle door costs next to no processor time).
class PollWaiter : public Waiter {
 public:
  static constexpr std::chrono::milliseconds kLongestPause{20};

  PollWaiter(Line& line, Console& console, std::chrono::milliseconds longest = kLongestPause)
      : line_(line), console_(console), longest_(longest) {}
  void Idle() override;
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

 private:
  Line& line_;
  Console& console_;
  std::chrono::milliseconds longest_;
};

}  // namespace horasafe
