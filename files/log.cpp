/*
 * Builds log lines in memory and appends each to the file in a single write. A line begun in
 * pieces is held back until it ends, and side lines arriving meanwhile queue behind it.
 * FinishOpenLine writes both together, and the other whole-line writers and CloseLog call it
 * first, so order is kept. The free functions at the end write the closing lines of a run, and
 * Terminate then throws ProgramExit.
 */
#include "files/log.hpp"

#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

// An exception leaving a destructor would abort the program, so none is let out.
Log::~Log() {
  if (!line_open_ || !Writable()) return;
  try {
    FinishOpenLine();
  } catch (...) {
    // The program is ending on another failure already; that one is reported.
  }
}

void Log::OpenLog(const std::string& file) {
  SysResult<AppendFile> opened = AppendFile::Open(file);
  if (!opened) {
    EndIfAmbiguous(file, opened.error().error);
    enabled_ = false;
    open_error_ = opened.error().error;
    return;
  }
  enabled_ = true;
  open_error_ = 0;
  name_ = file;
  file_ = std::move(*opened);
  line_open_ = false;
  side_lines_.clear();
  failed_ = false;
}

void Log::Append(std::string_view bytes) {
  if (!Writable()) return;
  try {
    file_.Append(bytes);
  } catch (...) {
    // Set before rethrowing, so that the closing lines written during the failure's handling skip
    // the file.
    failed_ = true;
    throw;
  }
}

void Log::FinishOpenLine() {
  // A line begun in pieces is ended before any other line, so two lines
  // never run into one.
  if (line_open_) {
    // Cleared before the write: if Append throws, the destructor does not try the same line again.
    line_open_ = false;
    // With "a" open and side line "b" waiting, one write carries "a\r\nb\r\n".
    open_line_ += "\r\n" + side_lines_;
    side_lines_.clear();
    Append(open_line_);
    open_line_.clear();
  }
}

void Log::WriteLogLine(char mark, std::string_view text) {
  if (!enabled_) return;
  FinishOpenLine();
  Append(std::string(1, mark) + " " + timing_.LogStamp() + Printable(text) + "\r\n");
}

void Log::WriteSideLine(char mark, std::string_view text) {
  if (!enabled_) return;
  const std::string line = std::string(1, mark) + " " + timing_.LogStamp() + Printable(text) + "\r\n";
  if (line_open_) {
    side_lines_ += line;
  } else {
    Append(line);
  }
}

void Log::WriteEmptyLine() {
  if (!enabled_) return;
  FinishOpenLine();
  Append("\r\n");
}

void Log::BeginLine(char mark, std::string_view text) {
  if (!enabled_) return;
  FinishOpenLine();
  open_line_ = std::string(1, mark) + " " + timing_.LogStamp() + Printable(text);
  line_open_ = true;
}

void Log::ContinueLine(std::string_view text) {
  if (!enabled_ || !line_open_) return;
  open_line_ += Printable(text);
}

void Log::EndLine(std::string_view text) {
  if (!enabled_ || !line_open_) return;
  open_line_ += Printable(text);
  FinishOpenLine();
}

void Log::CloseLog() {
  FinishOpenLine();
  // The base name of the log, after its folders ("\\" or "/").
  const std::string upper = UpperCase(From(name_, DirectoryPart(name_).size()));
  // Searching from position 0 tests the start of the name only: "max.log" becomes "MAX.LOG" and
  // gets no separator, while "door.log" gets an empty line.
  const bool hosts_own_log = upper.rfind("MAX", 0) == 0 && upper.rfind("HORA", 0) != 0;
  if (!hosts_own_log) Append("\r\n");
  try {
    file_.Close();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void EndLog(Log& log, int code) {
  if (!log.enabled()) return;
  if (code != 0) log.WriteLogLine('!', "BNK  HoraSafe Abnormal Termination.");
  log.CloseLog();
}

void LogRunTimeError(Log& log, std::string_view report) {
  if (!log.enabled() || !log.Writable()) return;
  // Ends any open line first; EndLog with code 1 then adds the abnormal-termination line and
  // closes.
  log.WriteLogLine('!', "BNK  " + std::string(report) + ".");
  EndLog(log, 1);
}

void Terminate(Log& log, int code) {
  EndLog(log, code);
  // Thrown rather than calling exit, so destructors run as the stack unwinds to the handler.
  throw ProgramExit(code);
}

}  // namespace horasafe
