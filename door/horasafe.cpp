#include "door/horasafe.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "door/startup.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

void ShowReport(const ProgramExit& exit) {
  if (!exit.report().empty()) std::fprintf(stderr, "\r\nHoraSafe: %s\r\n", Printable(exit.report()).c_str());
}

// The report as the log's last lines; a failure of the log while it takes
// them is told as well.
void LogLastLines(DoorContext& door, const std::string& report) {
  try {
    LogRunTimeError(door.log, report);
  } catch (const ProgramExit& log_failure) {
    ShowReport(log_failure);
  }
}

// A run-time error is also the log's last line, unless it was the log that
// failed.
void LogTheEnd(DoorContext& door, const ProgramExit& exit) {
  if (IsRunTimeError(exit.code())) LogLastLines(door, exit.report());
}

// Anything else that escapes the run (a guard that throws, memory that ran
// out) ends it as a failure the sysop sees: on standard error and as the
// log's last lines, with exit code 1, the console and the line put back by
// the unwinding.
int UnexpectedEnd(DoorContext& door, const std::exception& failure) {
  const ProgramExit end(1, std::string("unexpected failure: ") + failure.what());
  ShowReport(end);
  try {
    LogLastLines(door, end.report());
  } catch (const std::exception&) {
    // The log cannot take it either: standard error has said it.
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
    ShowReport(failure);
  } catch (const std::exception&) {
    // The line or the log is gone too: standard error says why.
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
    ShowReport(busy);
    BankBusyEnd(door, busy);
    return busy.code();
  } catch (const ProgramExit& exit) {
    ShowReport(exit);
    LogTheEnd(door, exit);
    return exit.code();
  } catch (const std::exception& failure) {
    return UnexpectedEnd(door, failure);
  }
}

}  // namespace horasafe
