// HoraSafe --check: the sysop's look at a configuration before a caller
// meets it. The file is read by the door's own reader, which tells what it
// did with each line; then the files the settings name are looked at.
// Nothing is written, locked or created.
#pragma once

#include <string>
#include <vector>

#include "platform/console.hpp"
#include "util/clock.hpp"

namespace horasafe {

// The first argument is exactly "--check".
bool CheckRequested(const std::vector<std::string>& args);

// Reads the configuration file (the last /C<file> of the arguments, or the
// default name) and writes a line for each thing the door reads otherwise
// than it looks, then the verdict. The exit code: 0 when nothing but notes
// was found, 1 otherwise.
int CheckConfiguration(const std::vector<std::string>& args, const Clock& clock, Console& out);

}  // namespace horasafe
