// One call of the door on a line, played by a caller who reads the screen:
// at each menu the caller takes the next of the planned movements, or the
// first of a deposit, a withdrawal and a transfer that the menu offers
// instead (a deposit when there is nothing to withdraw or give, a
// withdrawal when the account is full or its balance nears its top), then
// quits; a menu that offers none of them ends the call early.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace horasafe::stress {

enum class Move { Deposit, Withdrawal, Transfer };

struct PlannedMove {
  Move kind = Move::Deposit;
  int minutes = 1;
  std::string recipient;  // for a transfer
};

struct CallPlan {
  int line = 1;
  std::string caller;
  std::vector<PlannedMove> moves;
};

// What the caller typed; what the door booked is read from its log.
struct CallOutcome {
  int deposits = 0;
  int withdrawals = 0;
  int transfers = 0;
  int recipients_not_found = 0;
  // Movements the door booked short of the amount typed, by what the
  // caller was told: a deposit past the account limit, a withdrawal past
  // the daily ceiling or what the account still held, a transfer to a full
  // account (refused or cut).
  int deposits_cut = 0;
  int withdrawals_cut = 0;
  int transfers_to_full = 0;
  int moves_not_offered = 0;  // left over when a menu offered no movement
  bool quit = false;          // the caller got to quit at a menu
  std::string problem;        // empty when the door ended as a call ends
  std::string screen;         // what the caller saw, for a report
};

// Runs build/HoraSafe for the line's task in `dir`, the caller's record
// already in the line's last-user file. Each answer waits `pause` after its
// prompt, since the door drops what was typed before it was ready.
CallOutcome RunDoorCall(const std::string& build, const std::string& dir, const CallPlan& plan,
                        std::chrono::milliseconds pause);

}  // namespace horasafe::stress
