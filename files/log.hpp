// The door's log in the host's style: a mark, a blank, the log stamp and a
// text beginning "BNK  ". Lines end CR LF; nothing is ever read back. Doors
// on other lines write to the same log, so every line goes to the end of the
// file in one write: a line made in pieces is gathered until it ends. The
// texts of a line carry names of holders and callers and texts of the
// configuration, which came from files: each is written as Printable shows
// it, so that a sysop reading the log on a terminal sees no control codes.
#pragma once

#include <string>
#include <string_view>

#include "platform/append_file.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

class Log {
 public:
  // The log is off until it is opened.
  explicit Log(const Timing& timing) : timing_(timing) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  // A line still being made when the program ends is written as it stands.
  ~Log();

  // Opens the log file for appending, creating it when missing, and switches
  // the log on; on failure the log stays off, and OpenError says why.
  void OpenLog(const std::string& file);
  // The error number of the last OpenLog that failed; 0 when it worked.
  int OpenError() const { return open_error_; }
  // A whole line: mark, blank, stamp, text and the line end.
  void WriteLogLine(char mark, std::string_view text);
  // A line made in pieces: begun here, continued, and ended later, when it is
  // written.
  void BeginLine(char mark, std::string_view text);
  void ContinueLine(std::string_view text);
  void EndLine(std::string_view text);
  // A whole line that leaves a line being made in pieces whole: written at
  // once, or, while such a line is being made, right after it (in the same
  // write), with the stamp of its own moment.
  void WriteSideLine(char mark, std::string_view text);
  // An empty line, as the purge run leaves after its deletions.
  void WriteEmptyLine();
  // Writes the separator (unless the log is the host's own) and closes.
  void CloseLog();

  // The log was opened: its lines go to the file.
  bool enabled() const { return enabled_; }
  // The log is open and none of its writes has failed: more lines can go in.
  bool Writable() const { return file_.IsOpen() && !failed_; }

 private:
  // Adds bytes at the end; after a write that failed nothing more is tried.
  void Append(std::string_view bytes);
  void FinishOpenLine();

  bool enabled_ = false;
  int open_error_ = 0;
  std::string name_;
  const Timing& timing_;
  AppendFile file_;
  bool line_open_ = false;
  std::string open_line_;   // the line made in pieces so far
  std::string side_lines_;  // whole lines that wait for it to end
  bool failed_ = false;     // a write or the close failed
};

// The log's last lines of a run that ends with the exit code: with the log
// on, a non-zero code first writes the abnormal-termination line, then the
// log is closed.
void EndLog(Log& log, int code);

// Ends the program with the exit code, after the log's last lines.
[[noreturn]] void Terminate(Log& log, int code);

// The log's lines of a program ended by a run-time error (the report of
// RunTimeError, "Runtime error 101: ..."): a line made in pieces is ended
// as it stands, then the error's line with mark "!", the abnormal-termination
// line, and the log is closed. Nothing is written to a log that is off, not
// open, or whose own write failed (the error may be that write); a failure
// now ends the lines there, and is the caller's to report.
void LogRunTimeError(Log& log, std::string_view report);

}  // namespace horasafe
