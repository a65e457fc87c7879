// The usage screen, shown on the local screen only.
#pragma once

#include <string>
#include <vector>

#include "platform/console.hpp"

namespace horasafe {

// When the usage screen was asked for ("?" or "--help" as the first
// argument) it also names the program version.
void ShowUsage(Console& console, const std::vector<std::string>& args);

// The version line of "--version": the program's name and version on a line
// of its own, for scripts and packagers.
void ShowVersion(Console& console);

}  // namespace horasafe
