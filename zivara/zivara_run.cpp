#include "zivara/zivara_run.hpp"

#include <exception>
#include <string>
#include <utility>

#include "files/bank_file.hpp"
#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "zivara/online_callers.hpp"
#include "zivara/transactions.hpp"
#include "zivara/zivara_files.hpp"
#include "zivara/zivara_options.hpp"

namespace horasafe::zivara {

namespace {

// The log and the ignore list are first opened in the middle of the pass,
// after bookings: a name that two files stand for ends the run before any.
void RefuseAmbiguousNames(const ZivaraOptions& options) {
  std::vector<std::string> names;
  if (!options.LogFile.empty()) names.push_back(options.LogFile);
  if (options.UseIgnoreList) names.push_back(options.IgnoreFile);
  for (const std::string& name : names) {
    if (const SysResult<std::string> path = ResolveDosName(name); !path) EndIfAmbiguous(name, path.error().error);
  }
}

int RunSteps(const std::vector<std::string>& args, const Clock& clock, OutputSink& out, OutputSink& errors,
             std::chrono::milliseconds bank_lock_wait) {
  ZivaraCommandLine command = ParseZivaraCommandLine(args);
  if (command.request == ZivaraRequest::Usage) {
    ShowZivaraUsage(out);
    return 0;
  }
  if (command.request == ZivaraRequest::Version) {
    out.Write(ZivaraVersionLine());
    return 0;
  }
  SysopErrors sysop(out, errors);
  for (const std::string& report : command.reports) sysop.Tell(report);
  ZivaraContext run{out, clock, std::move(command.options)};
  run.errors = &sysop;
  out.Write("+ " + ZivaraStamp(clock) + " BANK MANAGER " + std::string(ZivaraVersion) + "   --  Starting." +
            std::string(kLineEnd));

  RefuseAmbiguousNames(run.options);

  BankFile bank;
  bank.SetLockWait(bank_lock_wait);
  bank.SetJournalNotice([&sysop](const std::string& text) { sysop.Tell(text); });
  if (!bank.Open(run.options.BankFile)) {
    out.Write(std::string(1, kBell) + "! " + ZivaraStamp(clock) + " BANK Can't find " +
              ProperCase(run.options.BankFile) + std::string(kLineEnd));
    ShowZivaraUsage(out);
    sysop.Tell(OpenFailureReport(run.options.BankFile, bank.OpenError()));
    return 1;
  }
  // The run holds the bank data file to itself from start to end: no door
  // writes an account back between its booking and its clearing.
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  UniqueFd user = OpenUserFile(run, run.options.UserFile);
  DetermineUserRecordSize(run, user.get());
  // Who is on line is looked up last, right before the pass books anyone.
  const OnlineCallers online = FindOnlineCallers(run);
  // While a caller is logging in, not yet known by name, the host may hold
  // any caller's record: the pass waits for the next run, and the run ends
  // as one that reported something.
  const bool pass_deferred = online.AnyoneLoggingIn();
  const bool anything_to_report = pass_deferred || ApplyBankTransactions(run, bank, user.get(), online);
  bank.Close();
  CloseUserFile(run, std::move(user));

  if (anything_to_report) {
    out.Write(FinishLine(clock) + std::string(kLineEnd));
  } else {
    out.Write("! " + ZivaraStamp(clock) + " BANK MANAGER  Nothing to Report." + std::string(kLineEnd));
  }
  return 0;
}

}  // namespace

int RunZivara(const std::vector<std::string>& args, const Clock& clock, OutputSink& out, OutputSink& errors,
              std::chrono::milliseconds bank_lock_wait) {
  ProgramExit end(0);
  try {
    end = ProgramExit(RunSteps(args, clock, out, errors, bank_lock_wait));
  } catch (const ProgramExit& exit) {
    end = exit;
  } catch (const std::exception& failure) {
    // Anything else that escapes the run (a guard that throws, memory that
    // ran out) is a failure reported as such, never an abort.
    end = ProgramExit(1, std::string("unexpected failure: ") + failure.what());
  }
  // What the run showed goes out before the report of why it ended; a
  // screen that cannot take it is itself the run-time error of the run.
  try {
    out.Flush();
  } catch (const ProgramExit& exit) {
    if (end.report().empty()) end = exit;
  }
  if (!end.report().empty()) {
    try {
      errors.Write("VEDIRA: " + end.report() + "\n");
      errors.Flush();
    } catch (const ProgramExit&) {
      // Standard error is gone too: the exit code is all that is left.
    }
  }
  return end.code();
}

}  // namespace horasafe::zivara
