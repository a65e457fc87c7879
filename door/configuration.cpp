#include "door/configuration.hpp"

#include <cerrno>

#include "config/config_file.hpp"
#include "door/sysop_screen.hpp"
#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The sysop named the configuration file with /C.
bool NamedByTheSysop(const Settings& settings) { return settings.ConfigFile != Settings().ConfigFile; }

// Why the configuration file could not be opened, after the screen's report,
// when something stands under its name that cannot be read (a folder, a
// file without permission), or when the file the sysop named with /C is not
// there. A board without its file runs on the built-in values, as the report
// says already; a board whose file stands but cannot be read has settings
// no one knows (an account limit, the log, the managers), and the door ends
// before it writes anything rather than serve the caller without them.
void TellWhyTheConfigurationIsMissing(DoorContext& door) {
  const Settings& settings = door.settings;
  const bool unreadable = ConfigStandsUnreadable(settings);
  if (!unreadable && !NamedByTheSysop(settings)) return;
  door.sysop.Tell(OpenFailureReport(settings.ConfigFile, settings.ConfigOpenError), Logged::ByTheReport);
  if (unreadable) throw ProgramExit(1);
}

// The screen's report of a missing configuration, which names the file in
// proper case. Where it becomes report lines rather than the local screen
// (the caller has the local screen), a file the sysop named with /C is
// named there as typed, so that the report names the file that was asked
// for.
class ConfigurationReportScreen final : public Console {
 public:
  ConfigurationReportScreen(Console& reports, const std::string& shown, const std::string& typed)
      : reports_(reports), shown_(shown), typed_(typed) {}

  void Write(std::string_view bytes) override {
    std::string text(bytes);
    if (const auto at = text.find("`" + shown_ + "'"); at != std::string::npos)
      text.replace(at + 1, shown_.size(), typed_);
    reports_.Write(text);
  }
  bool KeyWaiting() override { return false; }
  unsigned char ReadKey() override { return 0; }

 private:
  Console& reports_;
  std::string shown_;
  std::string typed_;
};

}  // namespace

void ReadConfiguration(DoorContext& door) {
  SysopScreen screen(door.sysop, Logged::ByTheReport);
  const Settings& settings = door.settings;
  const bool as_typed = NamedByTheSysop(settings) && door.CallerHasTheLocalScreen();
  ConfigurationReportScreen typed(screen, ProperCase(settings.ConfigFile), settings.ConfigFile);
  Console& shown = as_typed ? static_cast<Console&>(typed) : screen;
  ReadConfig(door.SettingsToDecide(), door.LevelsToDecide(), door.timing.clock(), shown);
  if (settings.ConfigMissing) TellWhyTheConfigurationIsMissing(door);
}

void DecideManagerRight(DoorContext& door) {
  const std::optional<std::string> manager =
      ScanManagerLines(door.settings, door.caller.record.UserName(), door.caller.record.UserAlias());
  door.flags.IsManager = manager.has_value();
  if (manager) door.flags.ManagerName = *manager;
}

}  // namespace horasafe
