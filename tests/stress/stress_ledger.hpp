// What the logs say moved: the doors' deposits, withdrawals, transfers and
// new accounts, each line's log read call by call (a call's lines follow
// the line naming the caller who entered), and what VEDIRA applied to each
// holder's time online today.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace horasafe::stress {

struct Ledger {
  // Minutes by holder name.
  std::map<std::string, long> deposited;
  std::map<std::string, long> withdrawn;
  std::map<std::string, long> given;
  std::map<std::string, long> received;
  std::map<std::string, long> free_minutes;  // of the accounts opened
  std::map<std::string, long> applied;       // by VEDIRA: deposits less withdrawals
  // The highest balance a deposit's or withdrawal's line gives, with the line.
  std::map<std::string, std::pair<long, std::string>> highest_balance;
  // Lines by kind.
  long deposit_lines = 0;
  long withdrawal_lines = 0;
  long transfer_lines = 0;
  long new_accounts = 0;
  long vedira_lines = 0;
  std::vector<std::string> problems;  // lines that make no sense here

  // The minutes the doors booked into a holder's day: deposits less
  // withdrawals (transfers do not count in the day's net).
  long Booked(const std::string& name) const;
  // The change of a holder's balance that the logs account for.
  long Moved(const std::string& name) const;
};

// One line's door log, as written (CR LF lines with their time stamps).
void ReadDoorLog(const std::string& log, Ledger& ledger);
// VEDIRA's log over all its runs.
void ReadVediraLog(const std::string& log, Ledger& ledger);

}  // namespace horasafe::stress
