// The end of a pass (the account, the header record and the caller's record
// written back, or the pass undone) and the end of the session.
#include "door/session.hpp"
#include "files/caller_record.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

void Session::EndOfPass() {
  // A quit at the menu performs no action: nothing is written or undone.
  const bool acted = pass_.ActionChosen;
  if (acted && pass_.PassAborted && !pass_.QuitRequested) pass_.Account = pass_.SavedAccount;
  if (acted && !pass_.PassAborted) {
    BankRecord& account = pass_.Account;
    account.SetLastVisit(door_.timing.DateTimeText());
    if (door_.settings.RemoveHiddenStatus) account.SetHidden(0);
    if (pass_.AccountIsNew) {
      pass_.AccountNumber = bank_.Append(account);
    } else {
      bank_.WriteRecord(pass_.AccountNumber, account);
    }
    pass_.AccountIsNew = false;
    bank_.UpdateHeaderAfterPass(kBannerText, account);
  }
  bank_.Close();
  if (acted && !pass_.QuitRequested && !pass_.PassAborted) {
    WriteBackCallerRecord(door_.access, door_.settings.UserFile, door_.caller, door_.settings.Version201,
                          door_.flags.HostTimeOnToday);
  }
  std::string text;
  if (pass_.PassAborted && !pass_.QuitRequested) text += "\n\r";
  if (pass_.QuitRequested) text += "\n\r";
  Out(text + "\n\r");
}

void Session::EndOfSession() {
  Terminal& terminal = door_.terminal();
  if (!pass_.ManagerAccountDeleted) {
    // The last minutes are shown, never written to the last-user file.
    Bill(false);
    StatusLine(false);
  }
  Out(Title());
  if (terminal.CarrierDetect()) terminal.FlushOutput();
  if (terminal.CarrierDetect()) terminal.DrainInput(false);
  if (terminal.RemoteActive) terminal.FossilDeinit();
  if (door_.log.enabled()) ClosingLog();
  throw ProgramExit(0);
}

void Session::ClosingLog() {
  Log& log = door_.log;
  const std::string name = AccountName();
  const std::string version = kVersionText;
  if (CarrierGone()) {
    log.WriteLogLine('!', "BNK  " + name + " - Lost Carrier in HoraSafe " + version + ".");
  } else if (IdleTooLong()) {
    log.WriteLogLine(
        '!', "BNK  " + name + " - Inactivity Time Exceeded. (" + Decimal(door_.settings.Inactivity) + " secs).");
  } else {
    log.WriteLogLine('+', "BNK  " + name + " - Leaves the HoraSafe " + version + ".");
  }
  const UserRecord& caller = Caller();
  const std::int16_t online = static_cast<std::int16_t>(door_.flags.OnlineHalfMinutes / 2);
  const std::int32_t on_today = caller.TimeOnToday() + (door_.settings.Version201 ? online : 0);
  log.WriteLogLine(
      '+', "BNK  OnToday = " + Decimal(on_today) + ", Remains = " + Decimal(caller.TimeRemaining()) +
               ", Online = " + Decimal(online) +
               (door_.flags.OpenedThisCall ? std::string() : ", Balance = " + Decimal(pass_.Account.Balance())) + ".");
  log.CloseLog();
}

}  // namespace horasafe
