/*
 * Installs SIG_IGN through sigaction, a process-wide setting that threads share and exec'd
 * programs inherit.
 */
#include "platform/write_signals.hpp"

#include <signal.h>

namespace horasafe {

void IgnoreWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace horasafe
