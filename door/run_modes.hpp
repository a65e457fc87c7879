// The run modes that end the program without a caller, and the session.
#pragma once

#include <string>

#include "door/door_context.hpp"

namespace horasafe {

// The local bank manager (/E); ends the program.
[[noreturn]] void RunManagerMode(DoorContext& door);
// The purge of accounts older than the given number of days (/D#); ends the program.
[[noreturn]] void RunPurgeMode(DoorContext& door, const std::string& days_text);
// The sort of the bank data file (/S<key>[-]); ends the program when a sort
// did work, and returns otherwise so the door run goes on.
void RunSortMode(DoorContext& door, const std::string& upper_argument);
// The caller's session: passes until the caller leaves, then the session's end.
void RunSessionLoop(DoorContext& door);

}  // namespace horasafe
