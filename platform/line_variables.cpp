#include "platform/line_variables.hpp"

#include <unistd.h>

#include <algorithm>

namespace horasafe {

namespace {

constexpr std::string_view kPrefix = "HORASAFE_COM";

// The n of "HORASAFE_COM<n>=...", when the entry is one.
int ComPortOf(std::string_view entry) {
  if (!entry.starts_with(kPrefix)) return 0;
  const std::string_view digits = entry.substr(kPrefix.size(), entry.find('=') - kPrefix.size());
  if (digits.empty() || digits.size() > 4 || digits[0] == '0') return 0;
  int n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::vector<int> ComPortsNamedIn(const std::vector<std::string_view>& environment) {
  std::vector<int> ports;
  for (const std::string_view entry : environment) {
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
