// Reports for the sysop alone: a line that cannot be used, the reason a file
// could not be opened, an option the door does not know, the end of a run on
// a failure. Under inetd or systemd standard error is the journal; at the
// console it is the sysop's terminal, which may be in raw mode, so each line
// ends CR LF. But where standard error is the caller's line (a host in its
// local mode hands the door the caller's terminal as all three standard
// streams; inetd hands it the caller's socket) a report written there would
// reach the caller: the door then keeps them in the system log instead, and
// in its own log.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

// A report line, or the report of the program's end, which stands on a line
// of its own after whatever the screen shows.
enum class ReportForm { Line, End };

// Where report lines for the sysop are kept.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // One report: its text, without the program's name.
  virtual void Put(std::string_view text, ReportForm form) = 0;
};

// Standard error: "HoraSafe: ", the text as Printable (util/text.hpp) shows
// it, CR LF, whole, in one write, so that no report can move the cursor, ring
// or change a terminal's mode; the end's report after a CR LF of its own. The
// code page 437 characters of a name go in `charset`, as the local screen
// shows them.
class StandardErrorSink final : public ReportSink {
 public:
  explicit StandardErrorSink(ScreenCharset charset = ScreenCharset::Cp437) : charset_(charset) {}
  void Put(std::string_view text, ReportForm form) override;

 private:
  ScreenCharset charset_;
};

// The system log (syslog(3)): ident "HoraSafe" with the process id, facility
// LOG_USER; a report at LOG_WARNING, the report of the program's end at
// LOG_ERR, each as Printable shows it, its bytes as they are (whatever the
// locale, as in the door's own log). The system log is opened at the first
// report and closed with the sink.
class SystemLogSink final : public ReportSink {
 public:
  SystemLogSink() = default;
  ~SystemLogSink() override;
  SystemLogSink(const SystemLogSink&) = delete;
  SystemLogSink& operator=(const SystemLogSink&) = delete;

  void Put(std::string_view text, ReportForm form) override;

 private:
  bool opened_ = false;
};

// Whether the event a report is about writes a log line of its own.
enum class Logged {
  // Nothing else records it: where the report goes to the door's log, it is
  // its own line there.
  ByTheReport,
  // The event writes its own log line (or ends the run with one), which the
  // report must not stand beside a second time.
  ByTheEvent,
};

// Where the reports for the sysop alone go.
class SysopReports {
 public:
  virtual ~SysopReports() = default;
  // A report as the local screen shows it: its beep, colours and line ends.
  virtual void Show(std::string_view screen, Logged logged) = 0;
  // A report line for standard error, without the program's name.
  virtual void Tell(std::string_view text, Logged logged) = 0;
};

// The reports of a program with a local screen of its own: shown on it, and
// told on standard error.
class LocalReports final : public SysopReports {
 public:
  explicit LocalReports(Console& screen) : screen_(screen), standard_error_(screen.Charset()) {}
  void Show(std::string_view screen, Logged) override { screen_.Write(screen); }
  void Tell(std::string_view text, Logged) override { standard_error_.Put(text, ReportForm::Line); }

 private:
  Console& screen_;
  StandardErrorSink standard_error_;
};

// The system's text for an error number, with a small first letter, as it
// stands in the middle of a report ("no such file or directory"); for
// kAmbiguousName (platform/dos_name.hpp) "names more than one file, letter
// case aside".
std::string ErrorText(int error);

// Why a data or text file could not be opened, from the error number: "is a
// folder", "is a pipe or a socket, not a file" or "is a device, not a file"
// for what stands under its name instead of a file (see OpenPlainFile), else
// ErrorText ("permission denied").
std::string OpenFailureText(int error);

// Why a file could not be opened, as a report told after the screen's own:
// "`Lastus02.Bbs' cannot be opened: no such file or directory"; for a
// symbolic link to nothing, "...: is a symbolic link to shared/Bank.Dat that
// cannot be followed: no such file or directory".
// For a name that matches more than one file, letter case aside, the files
// are named: "`HORASAFE.DAT' cannot be opened: `/bbs/HORASAFE.DAT' and
// `/bbs/Horasafe.Dat' differ only in letter case".
std::string OpenFailureReport(std::string_view name, int error);
// The reason alone, as OpenFailureReport gives it after "cannot be opened: ".
std::string OpenFailureReason(std::string_view name, int error);

// The end of a program that met a DOS name matching more than one file,
// letter case aside: exit code 1, and the OpenFailureReport of the name as
// the end's report, for standard error and the log.
class AmbiguousNameEnd : public ProgramExit {
 public:
  using ProgramExit::ProgramExit;
};

// Ends the program with an AmbiguousNameEnd when the error of a file that
// could not be opened is kAmbiguousName; else returns. A program that goes
// on without a file it cannot open (a help text, a log) must not go on
// without one that two files stand for.
void EndIfAmbiguous(std::string_view name, int error);

}  // namespace horasafe
