// The sysop's configuration file as the door reads it at start-up.
#pragma once

#include "door/door_context.hpp"

namespace horasafe {

// Reads the configuration file into the settings and the level table.
void ReadConfiguration(DoorContext& door);
// The MANAGER lines: the caller may use the bank manager.
void DecideManagerRight(DoorContext& door);

}  // namespace horasafe
