#include "door/port_line.hpp"

#include <algorithm>

#include "platform/caller_line.hpp"
#include "platform/line_variables.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

std::string Variable(int com_port) { return CallerLineVariable(com_port - 1); }

// "HORASAFE_COM1 is", "HORASAFE_COM1 and HORASAFE_COM3 are".
std::string AreSet(const std::vector<int>& ports) {
  std::string list;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) list += i + 1 == ports.size() ? " and " : ", ";
    list += Variable(ports[i]);
  }
  return list + (ports.size() == 1 ? " is" : " are");
}

// The option that would take the first port with a line: /P takes a single
// digit, a PORT line of the configuration any number.
std::string UseInstead(int com_port) {
  return com_port <= 9 ? "/P" + Decimal(com_port) : "PORT " + Decimal(com_port) + " in the configuration";
}

}  // namespace

std::optional<MissingLineVariable> FindMissingLineVariable(int com_port, std::string_view port_option,
                                                           const std::vector<int>& named_ports) {
  if (com_port < 1 || named_ports.empty()) return std::nullopt;
  if (std::find(named_ports.begin(), named_ports.end(), com_port) != named_ports.end()) return std::nullopt;
  const std::string com = "COM" + Decimal(com_port);
  const std::string which = port_option.empty() ? "the caller's port is " + com + " (no /P option)"
                                                : std::string(port_option) + " names " + com;
  const std::string missing = Variable(com_port) + " is not set (" + AreSet(named_ports) + ")";
  return MissingLineVariable{
      which + ", but " + missing + ": set " + Variable(com_port) + " or use " + UseInstead(named_ports.front()),
      "BNK  No line for " + com + ": " + missing + ".",
  };
}

std::string PortOption(const std::vector<std::string>& args) {
  std::string option;
  for (const std::string& arg : args) {
    if (arg.size() >= 3 && UpperChar(arg[1]) == 'P' && arg[2] >= '0' && arg[2] <= '9') option = Cut(arg, 63);
  }
  return option;
}

void RequireTheLineVariableOfThePort(DoorContext& door) {
  const auto missing =
      FindMissingLineVariable(door.settings.Port, PortOption(door.args), ComPortsNamedInTheEnvironment());
  if (!missing) return;
  door.sysop.Tell(missing->report, Logged::ByTheEvent);
  door.log.WriteLogLine('!', missing->logged);
  Terminate(door.log, 1);
}

}  // namespace horasafe
