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

// What the command line asks for besides settings, in the order of its
// options.
struct CommandLineStep {
  enum class Kind {
    Report,       // an option the sysop is told about (text: the report)
    InvalidTask,  // a task number outside 0 to 255 (text: the option as typed)
    Sort,         // the sort run (text: the upper-cased /S argument)
    Manager,      // the manager run (/E)
    Purge,        // the purge run (text: the upper-cased days of /D#)
  };
  Kind kind;
  std::string text;

  bool operator==(const CommandLineStep&) const = default;
};

// Reads /NL, /L, /P and /T into the settings, and /S, which switches the log
// off as the sort run begins, and gives the steps the options ask for. The
// arguments after /E, /D# and an invalid /T are not examined: those end the
// run.
std::vector<CommandLineStep> ReadCommandLine(const std::vector<std::string>& args, Settings& settings);

// Takes the steps in their order, once the settings are decided: the
// reports, the runs, the end of an invalid task number. True when a run
// ended the program normally (exit code 0): the manager, the purge, a sort
// that did work. A sort that did no work goes on to the next step.
bool TakeCommandLineSteps(DoorContext& door, const std::vector<CommandLineStep>& steps);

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
