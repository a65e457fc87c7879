#include "platform/caller_line.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/descriptor_line.hpp"
#include "platform/inherited_socket.hpp"
#include "platform/telnet_line.hpp"
#include "platform/write_signals.hpp"

namespace horasafe {

namespace {

// The lines over a descriptor the host handed over, by the start of their
// names.
enum class Speaks { Bytes, Telnet, TelnetAgreedByHost };
struct DescriptorForm {
  std::string_view prefix;
  Speaks speaks;
};
constexpr DescriptorForm kDescriptorForms[] = {
    {"fd:", Speaks::Bytes},
    {"telnet:", Speaks::Telnet},
    {"telnet-quiet:", Speaks::TelnetAgreedByHost},
};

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

std::unique_ptr<Line> LineOn(Speaks speaks, int fd) {
  switch (speaks) {
    case Speaks::Bytes: return std::make_unique<DescriptorLine>(fd, fd, DescriptorLine::Carrier::Peer);
    case Speaks::Telnet: return std::make_unique<TelnetLine>(fd, TelnetStart::Offer);
    case Speaks::TelnetAgreedByHost: return std::make_unique<TelnetLine>(fd, TelnetStart::AgreedByHost);
  }
  return std::make_unique<NoLine>();
}

std::string NumberList(const std::vector<int>& numbers) {
  std::string list;
  for (const int n : numbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return list;
}

// The one connected stream socket the door inherited; without one, or with
// several to choose from, there is no line, and the sysop is told why.
NamedLine OpenInheritedSocket(const DescriptorForm& form) {
  const std::vector<int> sockets = InheritedStreamSockets();
  if (sockets.size() == 1) return {LineOn(form.speaks, sockets.front()), std::string()};
  if (sockets.empty()) {
    return {std::make_unique<NoLine>(), "no connected stream socket among the inherited descriptors"};
  }
  return {std::make_unique<NoLine>(), std::to_string(sockets.size()) + " connected stream sockets (" +
                                          NumberList(sockets) + "); name one with " + std::string(form.prefix) + "<k>"};
}

NamedLine OpenDescriptorLine(const DescriptorForm& form, std::string_view number) {
  if (number == "auto") return OpenInheritedSocket(form);
  const auto fd = DescriptorNumber(number);
  if (!fd) return {std::make_unique<NoLine>(), std::string()};
  return {LineOn(form.speaks, *fd), std::string()};
}

std::string CallerLineVariable(int fossil_port) { return "HORASAFE_COM" + std::to_string(fossil_port + 1); }

// One line on standard error, whole, in one write; CR LF, since the local
// terminal the report shares may be in raw mode.
void ReportToSysop(const std::string& text) {
  const std::string line = "HoraSafe: " + text + "\r\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

std::string CallerLineName(int fossil_port) {
  if (fossil_port < 0) return std::string();
  if (const char* name = std::getenv(CallerLineVariable(fossil_port).c_str())) return name;
  return "/dev/ttyS" + std::to_string(fossil_port);
}

NamedLine OpenNamedLine(std::string_view name) {
  if (name == "stdio") {
    return {std::make_unique<DescriptorLine>(STDIN_FILENO, STDOUT_FILENO, DescriptorLine::Carrier::Peer, true),
            std::string()};
  }
  for (const DescriptorForm& form : kDescriptorForms) {
    if (name.starts_with(form.prefix)) return OpenDescriptorLine(form, name.substr(form.prefix.size()));
  }
  if (name.empty()) return {std::make_unique<NoLine>(), std::string()};
  return {OpenSerialDevice(std::string(name)), std::string()};
}

std::unique_ptr<Line> OpenLineByName(std::string_view name) { return OpenNamedLine(name).line; }

std::unique_ptr<Line> OpenCallerLine(int fossil_port) {
  IgnoreWriteSignals();
  const std::string name = CallerLineName(fossil_port);
  NamedLine opened = OpenNamedLine(name);
  if (!opened.problem.empty()) ReportToSysop(CallerLineVariable(fossil_port) + "=" + name + ": " + opened.problem);
  return std::move(opened.line);
}

}  // namespace horasafe
