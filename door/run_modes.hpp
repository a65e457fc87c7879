// The run modes that end the program without a caller, and the session.
#pragma once

#include <string>

#include "door/door_context.hpp"

namespace horasafe {

// The local bank manager (/E); the program ends after it.
void RunManagerMode(DoorContext& door);
// The purge of accounts older than the given number of days (/D#); the
// program ends after it.
void RunPurgeMode(DoorContext& door, const std::string& days_text);
// The sort of the bank data file (/S<key>[-]): true when a sort did work and
// the program ends, false when the door run goes on.
bool RunSortMode(DoorContext& door, const std::string& upper_argument);
// The caller's session: passes until the caller leaves, then the session's end.
void RunSessionLoop(DoorContext& door);

}  // namespace horasafe
