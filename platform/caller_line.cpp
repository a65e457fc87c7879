#include "platform/caller_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/descriptor_line.hpp"
#include "platform/inherited_socket.hpp"
#include "platform/sysop_report.hpp"
#include "platform/telnet_line.hpp"
#include "platform/write_signals.hpp"

namespace horasafe {

namespace {

constexpr char kNotALineName[] = "not a line name";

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

const DescriptorForm* FormOf(std::string_view name) {
  for (const DescriptorForm& form : kDescriptorForms) {
    if (name.starts_with(form.prefix)) return &form;
  }
  return nullptr;
}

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

// The descriptor a descriptor form names by number ("fd:3"); none for
// "auto", another form or no number at all.
std::optional<int> NamedDescriptor(std::string_view name) {
  const DescriptorForm* form = FormOf(name);
  if (form == nullptr) return std::nullopt;
  return DescriptorNumber(name.substr(form->prefix.size()));
}

NamedLine Unusable(std::string why) { return NamedLine(std::make_unique<NoLine>(), std::move(why)); }

NamedLine OpenSerialDevice(const std::string& path) {
  // Without O_NONBLOCK the open would wait for a carrier; the descriptor is
  // the door's own, so it stays non-blocking.
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return Unusable(ErrorText(errno));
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
  if (sockets.size() == 1) return LineOn(form.speaks, sockets.front());
  if (sockets.empty()) return Unusable("no connected stream socket among the inherited descriptors");
  return Unusable(std::to_string(sockets.size()) + " connected stream sockets (" + NumberList(sockets) +
                  "); name one with " + std::string(form.prefix) + "<k>");
}

std::string NotOpen(int fd) { return "descriptor " + std::to_string(fd) + " is not open"; }

NamedLine OpenDescriptorLine(const DescriptorForm& form, std::string_view number) {
  if (number == "auto") return OpenInheritedSocket(form);
  const auto fd = DescriptorNumber(number);
  if (!fd) return Unusable(kNotALineName);
  if (fcntl(*fd, F_GETFD) < 0) return Unusable(NotOpen(*fd));
  return LineOn(form.speaks, *fd);
}

}  // namespace

std::string CallerLineVariable(int fossil_port) {
  return std::string(kCallerLineVariablePrefix) + std::to_string(fossil_port + 1);
}

std::string CallerLineName(int fossil_port) {
  if (fossil_port < 0) return std::string();
  if (const char* name = std::getenv(CallerLineVariable(fossil_port).c_str())) return name;
  return "/dev/ttyS" + std::to_string(fossil_port);
}

bool CallerLineTakesStandardStreams(int fossil_port) {
  const std::string name = CallerLineName(fossil_port);
  if (name == "stdio") return true;
  const auto fd = NamedDescriptor(name);
  return fd && CameWithTheProgram(*fd) && SharesStandardStreams(*fd);
}

bool StandardErrorIsTheLine(const Line& line) { return line.SameStreamAs(STDERR_FILENO); }

bool StandardErrorIsTheNamedLine(int fossil_port) {
  const std::string name = CallerLineName(fossil_port);
  if (name == "stdio") {
    return SameCallerStream(STDERR_FILENO, STDIN_FILENO) || SameCallerStream(STDERR_FILENO, STDOUT_FILENO);
  }
  const DescriptorForm* form = FormOf(name);
  if (form == nullptr) return false;
  if (name.substr(form->prefix.size()) == "auto") {
    const std::vector<int> sockets = InheritedStreamSockets();
    return sockets.size() == 1 && SameCallerStream(STDERR_FILENO, sockets.front());
  }
  const auto fd = NamedDescriptor(name);
  return fd && CameWithTheProgram(*fd) && SameCallerStream(STDERR_FILENO, *fd);
}

NamedLine OpenNamedLine(std::string_view name) {
  if (name == "none") return std::make_unique<NoLine>();
  if (name == "stdio") {
    return std::make_unique<DescriptorLine>(STDIN_FILENO, STDOUT_FILENO, DescriptorLine::Carrier::Peer, true);
  }
  if (const DescriptorForm* form = FormOf(name)) return OpenDescriptorLine(*form, name.substr(form->prefix.size()));
  // A device is named by its path; anything else is a slip of the pen
  // ("telent:3"), not a file in the door's folder.
  if (name.find('/') == std::string_view::npos) return Unusable(kNotALineName);
  return OpenSerialDevice(std::string(name));
}

std::unique_ptr<Line> OpenLineByName(std::string_view name) { return OpenNamedLine(name).line; }

NamedLine OpenCallerLine(int fossil_port) {
  IgnoreWriteSignals();
  const bool named = fossil_port >= 0 && std::getenv(CallerLineVariable(fossil_port).c_str()) != nullptr;
  const std::string name = CallerLineName(fossil_port);
  // A descriptor the door opened itself (its log, say) is no line the host
  // handed over, whatever number it got.
  const auto fd = NamedDescriptor(name);
  NamedLine opened = fd && !CameWithTheProgram(*fd) ? Unusable(NotOpen(*fd)) : OpenNamedLine(name);
  opened.name = name;
  if (!named) opened.problem.clear();
  return opened;
}

}  // namespace horasafe
