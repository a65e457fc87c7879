// The signals that end a door from outside (a caller's line hanging up,
// a service stop, Ctrl-C or Ctrl-\ at the console, any other kill that can
// be held) held back while a pass writes its account, the caller's record
// and its log lines, or a transfer its two accounts and its log line, so
// that none of them can stop the door between the writes; a signal that
// came meanwhile acts when the hold ends.
#pragma once

#include <signal.h>

namespace horasafe {

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace horasafe
