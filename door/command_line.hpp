// The door's command line: options examined from the first argument to the
// last, each against the option tests in their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_context.hpp"

namespace horasafe {

// Two upper-case hexadecimal digits of the low 8 bits: 10 gives "0A".
std::string HexByte(std::uint16_t value);

// Applies /NL, /L, /P and /T; starts the manager (/E), purge (/D#) and sort
// (/S) runs, which end the program (a sort that did no work goes on).
void ApplyCommandLine(DoorContext& door);

// The last-user and start-time file names for a valid task number.
void ApplyTaskNumber(Settings& settings, int task);

// The FOSSIL port (0 = COM1) the caller's line will be opened on, as the
// port setting and the /P options of the command line give it; none when
// the command line starts the manager (/E) or the purge (/D#), which use no
// line.
std::optional<int> PortTheLineWillUse(const std::vector<std::string>& args, int port_setting);

// The keys of a /S option after the "/S": made of NAME, DATE and AMOUNT
// alone (/SNAMEDATE sorts by both), with a "-" anywhere for the reverse
// order.
bool KnownSortKeys(std::string_view upper_keys);

}  // namespace horasafe
