// The door's entry: settings, command line, run mode, and for a caller the
// log, the line, the caller's record, the call-time figures and the manager
// right, up to the start of the session.
#pragma once

#include "door/door_context.hpp"

namespace horasafe {

// Runs the whole start-up and then the session. A call that ends as it
// should, and a start that only shows the usage or the version, return; every
// other end (a run mode, a failure) is a ProgramExit carrying its exit code.
void RunDoor(DoorContext& door);

// Reads the caller's record from the last-user file, logs the entry, takes
// the minutes of this call out of the time online today (writing the record
// back) and takes the caller's hot-key and colour choices.
void ReadCallersRecord(DoorContext& door);

}  // namespace horasafe
