#include "platform/held_signals.hpp"

namespace horasafe {

namespace {

// Every signal that ends the door by default and can be held: a hang-up, a
// service stop, Ctrl-C and Ctrl-\ at the console, a kill with any of the
// other ending signals, a timer or a limit of the process. SIGKILL and
// SIGSTOP cannot be held. The signals of a fault in the program itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are not held: they
// come from the instruction that faulted and cannot wait for it.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGABRT, SIGIO,   SIGPWR,  SIGSTKFLT};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  // The real-time signals end a program too when it has no handler for them.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

HeldSignals::HeldSignals() {
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_BLOCK, &ending, &before_);
}

// The mask as it was: a signal held meanwhile is delivered now.
HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace horasafe
