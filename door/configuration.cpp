#include "door/configuration.hpp"

#include "config/config_file.hpp"

namespace horasafe {

void ReadConfiguration(DoorContext& door) {
  ReadConfig(door.settings, door.levels, door.timing.clock(), door.console());
}

void DecideManagerRight(DoorContext& door) {
  door.flags.IsManager = ScanManagerLines(door.settings, door.caller.record.UserName(), door.caller.record.UserAlias());
}

}  // namespace horasafe
