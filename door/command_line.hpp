// The door's command line: options examined from the first argument to the
// last, each against the option tests in their order.
#pragma once

#include <cstdint>
#include <string>

#include "door/door_context.hpp"

namespace horasafe {

// Two upper-case hexadecimal digits of the low 8 bits: 10 gives "0A".
std::string HexByte(std::uint16_t value);

// Applies /NL, /L, /P and /T; starts the manager (/E), purge (/D#) and sort
// (/S) runs, which end the program (a sort that did no work goes on).
void ApplyCommandLine(DoorContext& door);

// The last-user and start-time file names for a valid task number.
void ApplyTaskNumber(Settings& settings, int task);

}  // namespace horasafe
