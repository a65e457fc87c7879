#include "platform/sysop_report.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace horasafe {

void ReportToSysop(std::string_view text) {
  const std::string line = "HoraSafe: " + Printable(text) + "\r\n";
  // Nothing is left to tell anyone when standard error itself fails.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return shown;
}

std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string OpenFailureText(int error) {
  switch (error) {
    case EISDIR: return "is a folder";
    case ESPIPE: return "is a pipe or a socket, not a file";
    case ENODEV: return "is a device, not a file";
    default: return ErrorText(error);
  }
}

void ReportOpenFailure(std::string_view name, int error) {
  ReportToSysop("`" + std::string(name) + "' cannot be opened: " + OpenFailureText(error));
}

}  // namespace horasafe
