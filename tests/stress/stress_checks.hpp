// The checks of the files a stress run leaves: the bank data file whole and
// one account a caller, every balance what the logs account for and, under
// an account limit, never above it, and every minute the doors booked into
// a day applied to the host's user file exactly once or still pending.
#pragma once

#include <string>
#include <vector>

#include "tests/stress/stress_ledger.hpp"
#include "tests/stress/stress_world.hpp"

namespace horasafe::stress {

struct Findings {
  std::vector<std::string> failures;
  // Balances against the logs, summed over the accounts that differ.
  long balance_made = 0;
  long balance_lost = 0;
  // The day's net minutes: applied or pending beyond what the doors booked
  // (made), or booked and neither applied nor pending (lost).
  long day_made = 0;
  long day_lost = 0;
  // Under an account limit: the accounts in the file above it, and the
  // holders whose door logs gave a balance above it after a booking.
  long accounts_over_limit = 0;
  long logged_over_limit = 0;
};

Findings CheckFinalFiles(const StartState& start, const Ledger& ledger, const std::string& bank,
                         const std::string& users);

}  // namespace horasafe::stress
