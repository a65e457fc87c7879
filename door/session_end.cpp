// The end of a pass (the account, the header record and the caller's record
// written back, or the pass undone) and the end of the session.
#include <algorithm>

#include "door/session.hpp"
#include "files/caller_record.hpp"
#include "platform/held_signals.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

void Session::EndOfPass(PassEnd end) {
  // A quit at the menu performs no action: nothing is written or undone.
  const bool writes_visit = end == PassEnd::Booked || end == PassEnd::TimedOutAtAmount;
  if (end == PassEnd::Aborted) pass_.Account = pass_.SavedAccount;
  // From the account's write to the caller's record and the log lines, a
  // hang-up, a service stop or Ctrl-C waits: stopped between the two, the
  // door would leave the minutes in doubt. kill -9 and a power cut cannot be
  // held; the account goes first, so they err toward the caller.
  std::optional<HeldSignals> hold;
  if (writes_visit) {
    hold.emplace();
    BankRecord& account = pass_.Account;
    account.SetLastVisit(door_.timing.DateTimeText());
    if (door_.settings.RemoveHiddenStatus) account.SetHidden(0);
    {
      const BankLock lock = bank_.Lock(LockKind::Exclusive);
      WriteBackAccount();
      bank_.UpdateHeaderAfterPass(kBannerText, pass_.Account);
    }
  }
  bank_.Close();
  // The caller's record follows the account at once: a program stopped
  // between the two leaves the one account in doubt, and for the shortest time.
  if (end == PassEnd::Booked) {
    WriteBackCallerRecord(door_.access, door_.caller_file.handle.get(), door_.caller, door_.settings.Version201,
                          door_.flags.HostTimeOnToday);
  }
  if (writes_visit) LogBooking();
  hold.reset();
  std::string text;
  if (end == PassEnd::Aborted) text += "\n\r";
  if (EndsSession(end)) text += "\n\r";
  Out(text + "\n\r");
}

// The log lines of the minutes the pass booked, with the figures written.
void Session::LogBooking() {
  Log& log = door_.log;
  const PassMoves& moves = pass_.Moves;
  if (!pass_.BookedKind) return;
  if (*pass_.BookedKind != LastKindValue::KindByteBank) {
    const bool deposit = *pass_.BookedKind == LastKindValue::KindDeposit;
    log.WriteLogLine('=', std::string("BNK  ") + (deposit ? "Deposits " : "Withdrew ") +
                              Decimal(deposit ? moves.deposited : moves.withdrawn) +
                              " min. Time Remaining = " + Decimal(Caller().TimeRemaining()) +
                              ", Balance = " + Decimal(pass_.Account.Balance()) + ".");
  }
  // A ByteBank the account no longer covered at all spent nothing.
  if (*pass_.BookedKind == LastKindValue::KindByteBank && moves.spent > 0) {
    log.WriteLogLine(
        '+', "BNK  User had a Daily Download amount of " + Decimal(Clamp16(pass_.DownloadsBefore)) + " Kbytes.");
    log.WriteLogLine('=', "BNK  Withdrew " + Decimal(moves.spent) +
                              " min. Downloads = " + Decimal(Clamp16(door_.caller.DownloadsToday())) +
                              " Kb. Balance = " + Decimal(pass_.Account.Balance()) + ".");
  }
}

PassChanges Session::Changes() const {
  return PassChanges{pass_.SavedAccount, pass_.Welcomed, pass_.DayReset, pass_.BookedKind.has_value(),
                     pass_.CallerAccountLimit};
}

// Under the exclusive lock: the caller's account is read afresh where the
// pass found it, or looked for by name when it is no longer there (a sort
// may have moved it, another door may have opened it), and the pass's visit
// and minutes go onto it as it is now. Without one (a new account, or one
// the sysop deleted while the caller typed) the account as the pass holds it
// is added, so no minute the caller moved is lost.
void Session::WriteBackAccount() {
  BankRecord now;
  if (bank_.FindAccountAgain(pass_.AccountNumber, CallerNameText(), now)) {
    BankRecord merged = MergeVisit(now, Changes(), pass_.Account);
    BookUnderLock(merged);
    bank_.WriteRecord(pass_.AccountNumber, merged);
    pass_.Account = merged;
  } else {
    // An empty file (made by hand, or emptied) has no header record yet: it
    // gets one first, so the account does not land where the header belongs
    // and is not written over by the header update.
    if (bank_.RecordCount() == 0 && bank_.PartialTailBytes() == 0) bank_.WriteRecord(0, door_.HeaderTemplate);
    // The holder is back, as a merge says: an account the sysop deleted
    // meanwhile comes back without its mark for deletion.
    pass_.Account.SetMarked(0);
    pass_.AccountNumber = bank_.Append(pass_.Account);
  }
  pass_.AccountIsNew = false;
}

// The pass's minutes booked again onto the account as it is now. What no
// longer fits under the account limit of a deposit goes back to the call's
// time; what the account no longer covers of a withdrawal is not withdrawn
// and stays off the call's time; of a ByteBank, it is not spent and erases
// no downloads. The caller is told what was booked.
void Session::BookUnderLock(BankRecord& merged) {
  const PassMoves wanted = pass_.Moves;
  UserRecord& caller = Caller();
  const std::int16_t time_before =
      Clamp16(static_cast<std::int32_t>(caller.TimeRemaining()) + wanted.deposited - wanted.withdrawn);
  const PassMoves booked = BookMoves(merged, wanted, AccountLimit(pass_.CallerAccountLimit), time_before);
  pass_.Moves = booked;
  caller.SetTimeRemaining(Clamp16(static_cast<std::int32_t>(time_before) - booked.deposited + booked.withdrawn));
  if (booked.deposited < wanted.deposited) ShowDepositCut(booked.deposited);
  if (booked.withdrawn < wanted.withdrawn) ShowWithdrawalCut(booked.withdrawn);
  if (booked.spent < wanted.spent) EraseDownloads();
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
}

void Session::ClosingLog() {
  Log& log = door_.log;
  const std::string name = AccountName();
  const std::string version = kVersionText;
  if (CarrierGone()) {
    log.WriteLogLine('!', LostCarrierLogText(name));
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
