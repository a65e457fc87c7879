#include "platform/held_signals.hpp"

#include <csignal>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

volatile std::sig_atomic_t g_arrived = 0;  // the one signal handler's mark
void Arrived(int signal_number) { g_arrived = signal_number; }

// A signal that ends a door from outside waits while a pass writes, and acts
// as soon as the hold ends; a hold inside a hold keeps it waiting.
TEST(HeldSignals, AnEndingSignalWaitsForTheEndOfTheHold) {
  for (const int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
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
