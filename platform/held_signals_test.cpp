#include "platform/held_signals.hpp"

#include <csignal>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

volatile std::sig_atomic_t g_arrived = 0;  // the one signal handler's mark
void Arrived(int signal_number) { g_arrived = signal_number; }

// The signals whose default action ends a program (Term or Core in
// signal(7)) and that a program can block, apart from those of a fault in
// the program itself.
std::vector<int> EndingSignals() {
  std::vector<int> all = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGABRT, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) all.push_back(n);
  return all;
}

bool Blocked(int signal_number) {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, signal_number) == 1;
}

TEST(HeldSignals, EveryEndingSignalIsHeldAndLetGoAfter) {
  for (const int signal_number : EndingSignals()) ASSERT_FALSE(Blocked(signal_number)) << signal_number;
  {
    const HeldSignals hold;
    for (const int signal_number : EndingSignals()) EXPECT_TRUE(Blocked(signal_number)) << strsignal(signal_number);
    // A fault of the program cannot wait; a job-control stop is no end.
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGTSTP, SIGCHLD, SIGWINCH}) {
      EXPECT_FALSE(Blocked(signal_number)) << strsignal(signal_number);
    }
  }
  for (const int signal_number : EndingSignals()) EXPECT_FALSE(Blocked(signal_number)) << strsignal(signal_number);
}

// A signal that ends a door from outside waits while a pass writes, and acts
// as soon as the hold ends; a hold inside a hold keeps it waiting.
TEST(HeldSignals, AnEndingSignalWaitsForTheEndOfTheHold) {
  for (const int signal_number : EndingSignals()) {
    SCOPED_TRACE(strsignal(signal_number));
    struct sigaction mark {};
    mark.sa_handler = Arrived;
    sigemptyset(&mark.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(signal_number, &mark, &before), 0);
    g_arrived = 0;
    {
      const HeldSignals outer;
      {
        const HeldSignals inner;
        ASSERT_EQ(std::raise(signal_number), 0);
        EXPECT_EQ(g_arrived, 0);
      }
      EXPECT_EQ(g_arrived, 0) << "the outer hold still stands";
    }
    EXPECT_EQ(g_arrived, signal_number);
    sigaction(signal_number, &before, nullptr);
  }
}

}  // namespace
}  // namespace horasafe
