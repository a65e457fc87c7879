// File access by handle with the door's error reports: each report is one
// line on the local screen only: the beep, "! ", the date-time text and the
// message. A file that cannot be opened is also told the sysop (on standard
// error) with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/log.hpp"
#include "platform/console.hpp"
#include "platform/file_handle.hpp"
#include "platform/sysop_report.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

class HandleAccess {
 public:
  // The reports go where `reports` sends them.
  HandleAccess(SysopReports& reports, Timing& timing, Log& log, const std::string& beep)
      : reports_(reports), timing_(timing), log_(log), beep_(beep) {}
  // The reports go to a local screen of their own, the reasons to standard
  // error.
  HandleAccess(Console& console, Timing& timing, Log& log, const std::string& beep)
      : local_(std::in_place, console), reports_(*local_), timing_(timing), log_(log), beep_(beep) {}
  HandleAccess(const HandleAccess&) = delete;
  HandleAccess& operator=(const HandleAccess&) = delete;

  // Opens for reading and writing; on failure reports (on the screen, and
  // the reason beside it) and gives an empty owner. Logging the failure is
  // the caller's, as it is for the three reports below; a failure of the
  // other operations has no log line but its report, where the reports go to
  // the log.
  UniqueFd OpenHandle(std::string_view name);
  // Closes; a failure is reported and the program goes on.
  void CloseHandle(UniqueFd handle);
  // Reads count bytes at a position: Short when not all of them arrived.
  [[nodiscard]] ReadResult ReadAt(int handle, std::uint8_t* buffer, std::int64_t position, std::size_t count);
  // Writes count bytes at a position; returns only on success.
  void WriteAt(int handle, const std::uint8_t* buffer, std::int64_t position, std::size_t count);

  // Reports a file that holds less than the whole record it should; the
  // caller decides what follows.
  void ReportRecordCutShort(std::string_view name);
  // Reports a file that could not be opened, as OpenHandle does, with the
  // error number that says why.
  void ReportCannotOpen(std::string_view name, int error);
  // Reports a last-user file another door holds: a caller is on the node.
  void ReportNodeInUse(std::string_view name);

  Log& log() { return log_; }

 private:
  void Report(std::string_view message, Logged logged);
  [[noreturn]] void MovingPointerFailed(int handle);

  std::optional<LocalReports> local_;  // the reports on a local screen given, when one is
  SysopReports& reports_;
  Timing& timing_;
  Log& log_;
  const std::string& beep_;
};

}  // namespace horasafe
