#include "door/run_modes.hpp"

#include "door/session.hpp"

namespace horasafe {

namespace {

// Says on the local screen that a run mode is not part of this build yet and
// ends the program with exit code 1, so no batch file mistakes it for work done.
[[noreturn]] void NotBuiltYet(DoorContext& door, const std::string& what) {
  door.console().Write("\r\n HoraSafe: " + what + " is not part of this build yet.\r\n");
  Terminate(door.log, 1);
}

}  // namespace

void RunManagerMode(DoorContext& door) { NotBuiltYet(door, "the local bank manager (/E)"); }

void RunPurgeMode(DoorContext& door, const std::string&) { NotBuiltYet(door, "the purge of old accounts (/D#)"); }

void RunSortMode(DoorContext& door, const std::string&) { NotBuiltYet(door, "the sort of the bank data file (/S)"); }

void RunSessionLoop(DoorContext& door) {
  Session session(door);
  session.Run();
}

}  // namespace horasafe
