/*
 * Picks COM port numbers out of NAME=value strings. An entry's name is parsed to a number, and the
 * numbers that pass are gathered once each and sorted; the environment version only feeds environ
 * through the same path.
 */
#include "platform/line_variables.hpp"

#include <unistd.h>

#include <algorithm>

#include "platform/caller_line.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The n of "HORASAFE_COM<n>=...", when the entry is one: only the name the
// door itself reads for COM n (CallerLineVariable) counts.
int ComPortOf(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (!name.starts_with(kCallerLineVariablePrefix)) return 0;
  const auto n = ParseInteger(name.substr(kCallerLineVariablePrefix.size()));
  // The range check comes before the cast to int. Rebuilding the name then drops other spellings:
  // 01 parses to 1, but COM1's name has no zero.
  if (!n || *n < 1 || *n > 9999 || CallerLineVariable(static_cast<int>(*n) - 1) != name) return 0;
  return static_cast<int>(*n);
}

}  // namespace

std::vector<int> ComPortsNamedIn(const std::vector<std::string_view>& environment) {
  std::vector<int> ports;
  for (const std::string_view entry : environment) {
    // Without '=' the whole entry would pass as a name.
    if (entry.find('=') == std::string_view::npos) continue;
    if (const int n = ComPortOf(entry); n > 0 && std::find(ports.begin(), ports.end(), n) == ports.end()) {
      ports.push_back(n);
    }
  }
  std::sort(ports.begin(), ports.end());
  return ports;
}

std::vector<int> ComPortsNamedInTheEnvironment() {
  std::vector<std::string_view> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return ComPortsNamedIn(entries);
}

}  // namespace horasafe
