#include "config/defaults.hpp"

#include "util/text.hpp"

namespace horasafe {

bool UsageRequested(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "?" || args[0] == "--help");
}

bool VersionRequested(const std::vector<std::string>& args) { return !args.empty() && args[0] == "--version"; }

void TakeConfigFileOption(const std::vector<std::string>& args, Settings& settings) {
  for (const std::string& arg : args) {
    if (arg.size() >= 2 && UpperCase(arg.substr(1, 1)) == "C" && arg.size() > 2) {
      settings.ConfigFile = Cut(arg.substr(2), kMaxText);
    }
  }
}

}  // namespace horasafe
