// The command-line looks that must come before the configuration file.
#pragma once

#include <string>
#include <vector>

#include "config/settings.hpp"

namespace horasafe {

// The first argument is exactly "?", or "--help" as Linux programs take it:
// the usage screen is wanted.
bool UsageRequested(const std::vector<std::string>& args);
// The first argument is exactly "--version": only the version line is wanted.
bool VersionRequested(const std::vector<std::string>& args);
// Every argument whose second character is C or c names the configuration
// file with the rest of it; the last non-empty one wins.
void TakeConfigFileOption(const std::vector<std::string>& args, Settings& settings);

}  // namespace horasafe
