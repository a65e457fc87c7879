#include "door/horasafe.hpp"

#include <exception>
#include <string>

#include "door/startup.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

namespace {

// The report of the end, when it has one, for the sysop; `logged` says
// whether the log's last lines of the end hold it.
void ShowReport(DoorContext& door, const ProgramExit& exit, Logged logged) {
  if (!exit.report().empty()) door.sysop.TellTheEnd(exit.report(), logged);
}

// The report as the log's last lines; a failure of the log while it takes
// them is told as well.
void LogLastLines(DoorContext& door, const std::string& report) {
  try {
    LogRunTimeError(door.log, report);
  } catch (const ProgramExit& log_failure) {
    ShowReport(door, log_failure, Logged::ByTheEvent);
  }
}

// A run-time error is also the log's last line, unless it was the log that
// failed.
void LogTheEnd(DoorContext& door, const ProgramExit& exit) {
  if (IsRunTimeError(exit.code())) LogLastLines(door, exit.report());
}

// Anything else that escapes the run (a guard that throws, memory that ran
// out) ends it as a failure the sysop sees: told as the end's report and
// written as the log's last lines, with exit code 1, the console and the
// line put back by the unwinding.
int UnexpectedEnd(DoorContext& door, const std::exception& failure) {
  const ProgramExit end(1, std::string("unexpected failure: ") + failure.what());
  ShowReport(door, end, Logged::ByTheEvent);
  try {
    LogLastLines(door, end.report());
  } catch (const std::exception&) {
    // The log cannot take it either: the end's report has said it.
  }
  return end.code();
}

}  // namespace

// A caller on line whose door gives up on a busy bank is told so before the
// line is let go, and the log says why the visit ended.
void BankBusyEnd(DoorContext& door, const BankBusy& busy) {
  try {
    Terminal& terminal = door.terminal();
    if (terminal.RemoteActive && terminal.CarrierDetect()) {
      terminal.Output("\n\r The Time Bank is busy. Please try again later.\n\r");
      terminal.FlushOutput();
    }
    LogRunTimeError(door.log, busy.report());
  } catch (const ProgramExit& failure) {
    // The log failed as it took the line (or the screen did before it).
    ShowReport(door, failure, Logged::ByTheEvent);
  } catch (const std::exception&) {
    // The line or the log is gone too: the end's report says why.
  }
}

int RunHoraSafe(const std::vector<std::string>& args, const Clock& clock, Console& console, LineOpener open_line,
                Waiter* waiter, std::chrono::milliseconds bank_lock_wait) {
  DoorContext door(args, clock, console, std::move(open_line), waiter);
  door.BankLockWait = bank_lock_wait;
  try {
    RunDoor(door);
    return 0;
  } catch (const BankBusy& busy) {
    ShowReport(door, busy, Logged::ByTheEvent);
    BankBusyEnd(door, busy);
    return busy.code();
  } catch (const AmbiguousNameEnd& ambiguous) {
    ShowReport(door, ambiguous, Logged::ByTheEvent);
    LogLastLines(door, ambiguous.report());
    return ambiguous.code();
  } catch (const ProgramExit& exit) {
    ShowReport(door, exit, IsRunTimeError(exit.code()) ? Logged::ByTheEvent : Logged::ByTheReport);
    LogTheEnd(door, exit);
    return exit.code();
  } catch (const std::exception& failure) {
    return UnexpectedEnd(door, failure);
  }
}

}  // namespace horasafe
