// Where the door's reports for the sysop alone go: a missing configuration, a
// file that cannot be opened, the start-time note, the usage screen of a
// wrong /T, a line the driver cannot use, the end of a run on a failure.
//
// A report shown as the local screen shows it goes to the local screen; but
// when the caller's line is the door's own standard input or output (stdio,
// or fd:0 and telnet:0 from inetd or systemd) the local screen is the
// caller's, and it goes to standard error instead, one report line to a line
// of it. A report told goes to standard error. And when standard error is the
// caller's line as well (a host in its local mode hands the door the caller's
// terminal as all three standard streams; inetd hands it the socket), no
// report goes there: each goes to the system log, and to the door's log when
// that is open, as a line with mark "!" and the text after "BNK  " - unless
// the event it is about writes a log line of its own.
#pragma once

#include <functional>
#include <string_view>

#include "files/log.hpp"
#include "platform/console.hpp"
#include "platform/sysop_report.hpp"

namespace horasafe {

// Which of the door's standard streams are the caller's at a report.
struct ReportSeats {
  bool caller_has_the_local_screen = false;
  bool caller_has_standard_error = false;
};

class DoorReports final : public SysopReports {
 public:
  // `seats` tells, at each report, what the caller's line takes.
  DoorReports(Console& local_screen, Log& log, ReportSink& standard_error, ReportSink& system_log,
              std::function<ReportSeats()> seats)
      : local_screen_(local_screen),
        log_(log),
        standard_error_(standard_error),
        system_log_(system_log),
        seats_(std::move(seats)) {}

  // A report as the local screen shows it (with its beep, colours and line
  // ends); elsewhere each of its lines that holds text, without control
  // characters or leading blanks.
  void Show(std::string_view screen, Logged logged) override;
  void Tell(std::string_view text, Logged logged) override;
  // The report of the program's end, as main makes it. A failure of the log
  // as it takes the report goes no further: the program is ending already.
  void TellTheEnd(std::string_view text, Logged logged);

 private:
  void Put(std::string_view text, Logged logged, ReportForm form);

  Console& local_screen_;
  Log& log_;
  ReportSink& standard_error_;
  ReportSink& system_log_;
  std::function<ReportSeats()> seats_;
};

}  // namespace horasafe
