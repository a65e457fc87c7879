// The caller's port against the lines the board names in the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_context.hpp"

namespace horasafe {

// What is wrong with a port whose line variable is missing while the board
// names the line of another port: the report for the sysop and the log
// line's text.
struct MissingLineVariable {
  std::string report;  // "/P2 names COM2, but HORASAFE_COM2 is not set (HORASAFE_COM1 is): ..."
  std::string logged;  // "BNK  No line for COM2: HORASAFE_COM2 is not set (HORASAFE_COM1 is)."
};

// For the caller's COM port (1 = COM1), the /P option that chose it as
// typed (empty when none did) and the COM ports with a variable of their
// own (ascending): what is missing, or nothing when the port has its
// variable, when no port has one (the board uses the serial devices) or
// when the port is none (0 and below).
std::optional<MissingLineVariable> FindMissingLineVariable(int com_port, std::string_view port_option,
                                                           const std::vector<int>& named_ports);

// The /P option the port was taken from: the last one with a digit.
std::string PortOption(const std::vector<std::string>& args);

// A board that names its lines in the environment but not the line of the
// caller's port would serve the caller as a local call (on a serial device
// that is mostly not there) and leave the real line unanswered: the run
// ends with exit code 1 before anything is written, and says what to set.
void RequireTheLineVariableOfThePort(DoorContext& door);

}  // namespace horasafe
