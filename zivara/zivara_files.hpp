// VEDIRA's file access: the host's user file by handle and byte offset, the
// log opened for each group of lines, and the time stamp and line form of
// every report. The I/O beneath is the door's; the reports and what follows
// a failure are VEDIRA's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "files/user_record.hpp"
#include "platform/append_file.hpp"
#include "platform/file_handle.hpp"
#include "platform/unique_fd.hpp"
#include "util/clock.hpp"
#include "zivara/output_sink.hpp"
#include "zivara/zivara_options.hpp"

namespace horasafe::zivara {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kBell = 7;

// The lines for the sysop on standard error: "VEDIRA: ", the text as
// Printable shows it, a line end; each after what the screen has shown so
// far, so that a screen and standard error sent to one file read in order.
class SysopErrors {
 public:
  SysopErrors(OutputSink& screen, OutputSink& errors) : screen_(screen), errors_(errors) {}

  void Tell(std::string_view text);
  // The first report of its kind in the run; the later ones are left out.
  void TellOnce(std::string_view kind, std::string_view text);

 private:
  OutputSink& screen_;
  OutputSink& errors_;
  std::set<std::string, std::less<>> told_;
};

// The state of one run: where the screen goes, the clock, the options (the
// log name can be emptied on the way), the user file's record size and
// where the reasons for the sysop go (nowhere when there is no such place).
struct ZivaraContext {
  OutputSink& out;
  const Clock& clock;
  ZivaraOptions options;
  std::size_t UserRecordSize = kUserRecordBaseSize;
  SysopErrors* errors = nullptr;
};

// Tells the sysop on standard error, when the run has a place for it.
void TellSysop(const ZivaraContext& run, std::string_view text);

// "05 Mar 09:07:03": day, month name and time of day, 15 characters.
std::string ZivaraStamp(const Clock& clock);
// "+ " + stamp + " BANK MANAGER v2.14.   --  Finished."
std::string FinishLine(const Clock& clock);

// The user file. Every failure they report ends the run with exit code 1.
UniqueFd OpenUserFile(ZivaraContext& run, std::string_view name);
void CloseUserFile(ZivaraContext& run, UniqueFd handle);
// Reads UserRecordSize bytes at the offset into the buffer: Short when fewer
// arrived (the end of the file). Bytes that did not arrive keep what the
// buffer held. A read that fails is reported as ReportReadFailure does: a
// holder behind it would not be found and the day's minutes dropped.
[[nodiscard]] ReadResult ReadUserRecordAt(ZivaraContext& run, int handle, UserRecord& buffer, std::int64_t offset);
void WriteUserRecordAt(ZivaraContext& run, int handle, const UserRecord& buffer, std::int64_t offset);

// A file of the run (the user file, the ignore list) that cannot be read to
// its end: the bell, "! " + stamp + " ERROR: Reading File ` " + the name as
// given + "': " + the reason + ".", and the run ends with exit code 1. The
// accounts handled so far stay as they were written.
[[noreturn]] void ReportReadFailure(ZivaraContext& run, std::string_view name, int error);

// The log, opened for appending the lines about one event and closed at once.
class LogAppendFile {
 public:
  explicit LogAppendFile(AppendFile file) : file_(std::move(file)) {}

  // Adds the text and a line end.
  void WriteLine(std::string_view text);
  // Writes the lines in one piece and closes the file.
  void Close();

 private:
  AppendFile file_;
  std::string pending_;
};

enum class LogVariant { Quiet, Reporting };

// Opens run.options.LogFile (not empty) for appending, creating it when it is
// missing and never truncating it. When that fails the quiet variant just
// returns nothing; the reporting variant shows the error (without a line end:
// the caller's line end follows) and empties the log name, so no further log
// line is attempted in the run.
std::optional<LogAppendFile> OpenLogForAppend(ZivaraContext& run, LogVariant variant);

}  // namespace horasafe::zivara
