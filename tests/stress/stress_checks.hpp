// The checks of the files a stress run leaves: the bank data file whole and
// one account a caller, every balance what the logs account for, and every
// minute the doors booked into a day applied to the host's user file
// exactly once or still pending.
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
};

Findings CheckFinalFiles(const StartState& start, const Ledger& ledger, const std::string& bank,
                         const std::string& users);

}  // namespace horasafe::stress
