// The caller's lines a board names in the environment: the COM ports with a
// variable HORASAFE_COM<n> of their own.
#pragma once

#include <string_view>
#include <vector>

namespace horasafe {

// The n of every HORASAFE_COM<n> among the "NAME=value" entries, set to any
// value (an empty one too), in ascending order. Only the spellings the door
// reads count: HORASAFE_COM01 is no variable of COM1.
std::vector<int> ComPortsNamedIn(const std::vector<std::string_view>& environment);

// The same for the program's own environment.
std::vector<int> ComPortsNamedInTheEnvironment();

}  // namespace horasafe
