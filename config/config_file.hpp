// The sysop's configuration file: a text file of keyword lines read once at
// start, over the built-in defaults; and the MANAGER lines in it, which say
// who may use the bank manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_observer.hpp"
#include "config/settings.hpp"
#include "platform/console.hpp"
#include "util/clock.hpp"

namespace horasafe {

// Reads the file named by ConfigFile into the settings and the level table.
// When it cannot be opened, the local screen says so, ConfigMissing is set
// (ConfigOpenError says why) and every other setting keeps its value. DEPOSIT_ONLY and EVENT lines are
// measured against the clock's time of day. A file that cannot be read to
// its end (a read error) stops the program with a run-time error. An
// observer, when given, hears what the reader did with each line (the
// sysop's check); the reading is the same with or without one.
void ReadConfig(Settings& settings, LevelTable& levels, const Clock& clock, Console& console,
                ConfigObserver* observer = nullptr);

// Compares the names of the MANAGER lines the configuration file held when
// it was read with the caller's user name (or alias, with AliasName), both
// in capitals. The name of the first line that names the caller, in
// capitals, is the name of the bank manager at the keyboard; none when no
// line does. Nobody is the manager when ConfigMissing is set.
std::optional<std::string> ScanManagerLines(const Settings& settings, std::string_view user_name,
                                            std::string_view user_alias);

// The configuration file could not be opened although something stands
// under its name (a file without permission, a folder, a device, a read
// error, two files that differ in letter case only): unlike a board without
// the file, whose built-in values are its settings, its settings are
// unknown, and the door does not run on the built-in values in their place.
bool ConfigStandsUnreadable(const Settings& settings);

}  // namespace horasafe
