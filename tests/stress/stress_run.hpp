// The stress run: eight lines, each making calls one after another for
// callers picked at random (now and then one who is already on another
// line), while the sysop hides an account in the manager, sorts the bank
// data file and runs VEDIRA at random moments; then the checks of the
// files against the logs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/stress/stress_checks.hpp"
#include "tests/stress/stress_world.hpp"

namespace horasafe::stress {

struct StressOptions {
  std::string build;  // the folder holding HoraSafe and VEDIRA
  long operations = 1000;
  int lines = kLines;
  bool sysop = true;  // the manager, sorts and VEDIRA beside the lines
  unsigned seed = 1;
  // The callers' level NORMAL with a daily limit and an account limit
  // (kDailyLimit, kAccountLimit) that cut deposits, withdrawals and
  // transfers often; without, no limits.
  bool limits = false;
  // How long a caller waits after a prompt before answering.
  std::chrono::milliseconds pause{40};
};

struct StressReport {
  long operations = 0;  // the movements the callers chose at the menus
  long deposits = 0;
  long withdrawals = 0;
  long transfers = 0;
  long recipients_not_found = 0;
  // What the callers were told was booked short of the amount typed.
  long deposits_cut = 0;
  long withdrawals_cut = 0;
  long transfers_to_full = 0;
  long moves_not_offered = 0;  // planned, but a menu offered no movement
  long calls = 0;
  long calls_beside_themselves = 0;  // the caller was on another line too
  long calls_cut_short = 0;          // the caller did not get to quit
  long manager_edits = 0;
  long sorts = 0;
  long vedira_runs = 0;
  double seconds = 0;
  bool date_changed = false;  // the day changed during the run
  Ledger ledger;
  Findings findings;

  std::string Summary(const StressOptions& options) const;
};

StressReport RunStress(const StressOptions& options);

}  // namespace horasafe::stress
