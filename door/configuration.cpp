#include "door/configuration.hpp"

#include <cerrno>

#include "config/config_file.hpp"
#include "door/sysop_screen.hpp"
#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

namespace {

// Why the configuration file could not be opened, after the screen's report,
// when something stands under its name that cannot be read (a folder, a
// file without permission). A board without the file runs on the built-in
// values, as the report says already.
void TellWhyTheConfigurationIsMissing(DoorContext& door) {
  const Settings& settings = door.settings;
  if (settings.ConfigOpenError == ENOENT) return;
  door.sysop.Tell(OpenFailureReport(settings.ConfigFile, settings.ConfigOpenError), Logged::ByTheReport);
  // Not the built-in values either, when two files stand for the one named:
  // the sysop's own may be in either.
  if (settings.ConfigOpenError == kAmbiguousName) throw ProgramExit(1);
}

}  // namespace

void ReadConfiguration(DoorContext& door) {
  SysopScreen screen(door.sysop, Logged::ByTheReport);
  ReadConfig(door.SettingsToDecide(), door.LevelsToDecide(), door.timing.clock(), screen);
  if (door.settings.ConfigMissing) TellWhyTheConfigurationIsMissing(door);
}

void DecideManagerRight(DoorContext& door) {
  const std::optional<std::string> manager =
      ScanManagerLines(door.settings, door.caller.record.UserName(), door.caller.record.UserAlias());
  door.flags.IsManager = manager.has_value();
  if (manager) door.flags.ManagerName = *manager;
}

}  // namespace horasafe
