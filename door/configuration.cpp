#include "door/configuration.hpp"

#include <cerrno>

#include "config/config_file.hpp"
#include "platform/sysop_report.hpp"

namespace horasafe {

namespace {

// Why the configuration file could not be opened, after the screen's report,
// when something stands under its name that cannot be read (a folder, a
// file without permission). A board without the file runs on the built-in
// values, as the report says already.
void TellWhyTheConfigurationIsMissing(const Settings& settings) {
  if (settings.ConfigOpenError != ENOENT) ReportOpenFailure(settings.ConfigFile, settings.ConfigOpenError);
}

}  // namespace

void ReadConfiguration(DoorContext& door) {
  ReadConfig(door.settings, door.levels, door.timing.clock(), door.sysop);
  if (door.settings.ConfigMissing) TellWhyTheConfigurationIsMissing(door.settings);
}

void DecideManagerRight(DoorContext& door) {
  door.flags.IsManager = ScanManagerLines(door.settings, door.caller.record.UserName(), door.caller.record.UserAlias());
}

}  // namespace horasafe
