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
  ReadConfig(door.SettingsToDecide(), door.LevelsToDecide(), door.timing.clock(), door.sysop);
  if (door.settings.ConfigMissing) TellWhyTheConfigurationIsMissing(door.settings);
}

void DecideManagerRight(DoorContext& door) {
  const std::optional<std::string> manager =
      ScanManagerLines(door.settings, door.caller.record.UserName(), door.caller.record.UserAlias());
  door.flags.IsManager = manager.has_value();
  if (manager) door.flags.ManagerName = *manager;
}

}  // namespace horasafe
