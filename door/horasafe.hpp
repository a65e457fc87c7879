// One run of HoraSafe from its arguments to its exit code.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.hpp"

namespace horasafe {

int RunHoraSafe(const std::vector<std::string>& args, const Clock& clock, Console& console, LineOpener open_line);

}  // namespace horasafe
