// The usage screen, shown on the local screen only.
#pragma once

#include <string>
#include <vector>

#include "platform/console.hpp"

namespace horasafe {

// With "?" as the first argument the screen also names the program version.
void ShowUsage(Console& console, const std::vector<std::string>& args);

}  // namespace horasafe
