#include "platform/caller_line.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/descriptor_line.hpp"
#include "platform/telnet_line.hpp"
#include "platform/write_signals.hpp"

namespace horasafe {

namespace {

// The k of "fd:<k>": digits only, within the range of a descriptor.
std::optional<int> DescriptorNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::unique_ptr<Line> OpenSerialDevice(const std::string& path) {
  // Without O_NONBLOCK the open would wait for a carrier; the descriptor is
  // the door's own, so it stays non-blocking.
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::make_unique<NoLine>();
  return std::make_unique<DescriptorLine>(std::move(fd), DescriptorLine::Carrier::Modem);
}

}  // namespace

std::string CallerLineName(int fossil_port) {
  if (fossil_port < 0) return std::string();
  const std::string variable = "HORASAFE_COM" + std::to_string(fossil_port + 1);
  if (const char* name = std::getenv(variable.c_str())) return name;
  return "/dev/ttyS" + std::to_string(fossil_port);
}

std::unique_ptr<Line> OpenLineByName(std::string_view name) {
  if (name == "stdio") {
    return std::make_unique<DescriptorLine>(STDIN_FILENO, STDOUT_FILENO, DescriptorLine::Carrier::Peer, true);
  }
  if (name.substr(0, 3) == "fd:") {
    const auto fd = DescriptorNumber(name.substr(3));
    if (!fd) return std::make_unique<NoLine>();
    return std::make_unique<DescriptorLine>(*fd, *fd, DescriptorLine::Carrier::Peer);
  }
  if (name.substr(0, 7) == "telnet:") {
    const auto fd = DescriptorNumber(name.substr(7));
    if (!fd) return std::make_unique<NoLine>();
    return std::make_unique<TelnetLine>(*fd);
  }
  if (name.empty()) return std::make_unique<NoLine>();
  return OpenSerialDevice(std::string(name));
}

std::unique_ptr<Line> OpenCallerLine(int fossil_port) {
  IgnoreWriteSignals();
  return OpenLineByName(CallerLineName(fossil_port));
}

}  // namespace horasafe
