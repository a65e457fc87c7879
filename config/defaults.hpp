// The command-line looks that must come before the configuration file.
#pragma once

#include <string>
#include <vector>

#include "config/settings.hpp"

namespace horasafe {

// The first argument is exactly "?": the usage screen is wanted.
bool UsageRequested(const std::vector<std::string>& args);
// Every argument whose second character is C or c names the configuration
// file with the rest of it; the last non-empty one wins.
void TakeConfigFileOption(const std::vector<std::string>& args, Settings& settings);

}  // namespace horasafe
