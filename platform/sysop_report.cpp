#include "platform/sysop_report.hpp"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/dos_name.hpp"
#include "util/cp437.hpp"
#include "util/text.hpp"

namespace horasafe {

void StandardErrorSink::Put(std::string_view text, ReportForm form) {
  const std::string line =
      (form == ReportForm::End ? "\r\nHoraSafe: " : "HoraSafe: ") + ForScreen(Printable(text), charset_) + "\r\n";
  // Nothing is left to tell anyone when standard error itself fails.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

SystemLogSink::~SystemLogSink() {
  if (opened_) closelog();
}

void SystemLogSink::Put(std::string_view text, ReportForm form) {
  // The ident and options at every report, whatever another sink closed
  // meanwhile. Without LOG_CONS: a system log that cannot be reached is no
  // reason to write on the system console.
  openlog("HoraSafe", LOG_PID, LOG_USER);
  opened_ = true;
  syslog(form == ReportForm::End ? LOG_ERR : LOG_WARNING, "%s", Printable(text).c_str());
}

std::string ErrorText(int error) {
  if (error == kAmbiguousName) return "names more than one file, letter case aside";
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = LowerCaseChar(text[0]);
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

// GCC 12 at -O3 reports the memcpy inside std::string's _M_replace, reached
// from a literal put before a string, as copying up to 2^63 bytes that may
// overlap (-Wrestrict): a false positive, GCC bug 105329. The literal and
// the new string are separate objects and every length is the real one.
// A pragma around the statement alone does not reach this warning, so it
// spans the functions that build these texts.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string OpenFailureReason(std::string_view name, int error) {
  std::string why = OpenFailureText(error);
  if (error == kAmbiguousName) {
    std::string clash = CaseClashText(name);
    return clash.empty() ? why : clash;
  }
  // A link that points at nothing (a shared bank whose file has gone) is
  // named as such: the name itself does exist.
  const SysResult<std::string> resolved = ResolveDosName(name);
  if (resolved && (error == ENOENT || error == ELOOP)) {
    const std::string& path = *resolved;
    struct stat st {};
    std::string points_to(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                          ? ::readlink(path.c_str(), points_to.data(), points_to.size())
                          : -1;
    if (n > 0)
      why = "is a symbolic link to " + points_to.substr(0, static_cast<std::size_t>(n)) +
            " that cannot be followed: " + why;
  }
  return why;
}

std::string OpenFailureReport(std::string_view name, int error) {
  return "`" + std::string(name) + "' cannot be opened: " + OpenFailureReason(name, error);
}

void EndIfAmbiguous(std::string_view name, int error) {
  if (error == kAmbiguousName) throw AmbiguousNameEnd(1, OpenFailureReport(name, error));
}
#pragma GCC diagnostic pop

}  // namespace horasafe
