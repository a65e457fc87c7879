// The passes of the caller's session, from billing to the first-pass log
// lines; the menu, the actions and the write-back have files of their own.
#include <algorithm>
#include <cerrno>

#include "door/session.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

const std::string& Session::C(int n) { return door_.screen.Colour(n); }

void Session::Out(std::string_view text) { door_.terminal().Output(text); }

// A local call's console that hangs up is its caller gone, as a remote
// caller's carrier is: nobody is left to answer.
bool Session::CarrierGone() { return door_.terminal().CarrierGone() || door_.terminal().ConsoleHungUp(); }

bool Session::IdleTooLong() { return Terminal::TimeRanOut(CallerLimits()); }

WaitLimits Session::CallerLimits() const { return WaitLimits::Caller(door_.timing, door_.settings.Inactivity); }

void Session::Run() {
  while (!RunPass()) {
  }
  EndOfSession();
}

bool EndsSession(PassEnd end) {
  return end == PassEnd::NothingChosen || end == PassEnd::AbortedTimedOut || end == PassEnd::TimedOutAtAmount;
}

bool Session::RunPass() {
  pass_ = PassState{};
  pass_.CallerAccountLimit = door_.levels.AccountLimitOf(Caller().Privilege());
  pass_.CallerDailyLimit = door_.levels.DailyLimitOf(Caller().Privilege());
  Bill(true);
  Out(Title() + "\n\r");
  OpenBankFile();
  FindOrOpenAccount();
  pass_.Account.SetPrivLevel(Caller().Privilege());
  pass_.SavedAccount = pass_.Account;
  RefreshName();
  pass_.PreviousVisit = pass_.Account.LastVisit();
  WelcomeAndInterest();
  pass_.Welcomed = pass_.Account;
  WithdrawalLimits();
  ApplyAccountLimit();
  if (!door_.flags.FirstPassDone) FirstPassLogLines();
  door_.flags.FirstPassDone = true;
  StatusLine(true);
  const std::optional<char> key = MenuChoice();
  const PassEnd end = key ? RunAction(*key) : PassEnd::NothingChosen;
  EndOfPass(end);
  return EndsSession(end) || CarrierGone();
}

// Whole minutes since the last billing come off the time remaining; the
// seconds left over stay for the next measurement. At the end of the
// session the minutes are shown but the start is not moved.
void Session::Bill(bool move_start) {
  pass_.TimeDeficit = 0;
  const std::int32_t minutes = (door_.timing.SecondsSinceMidnight() - door_.timing.StartSeconds) / 60;
  if (minutes < 1) return;
  if (move_start) door_.timing.StartSeconds += minutes * 60;
  UserRecord& caller = Caller();
  const std::int64_t remaining = static_cast<std::int64_t>(caller.TimeRemaining()) - minutes;
  door_.flags.OnlineHalfMinutes =
      Clamp16(static_cast<std::int64_t>(door_.flags.OnlineHalfMinutes) + std::int64_t{2} * minutes);
  if (remaining < 0) {
    pass_.TimeDeficit = Clamp16(remaining);
    caller.SetTimeRemaining(0);
  } else {
    caller.SetTimeRemaining(Clamp16(remaining));
  }
  door_.flags.EventMinutes = Clamp16(static_cast<std::int64_t>(door_.flags.EventMinutes) - minutes);
}

// A bank data file that is not there is made; one that is there but cannot
// be opened for writing (read-only, on a read-only disk, a folder) ends the
// call before anything is written.
void Session::OpenBankFile() {
  const std::string& name = door_.settings.BankFile;
  if (bank_.Open(name)) return;
  if (bank_.OpenError() != ENOENT) BankFileCannotBeOpened(bank_.OpenError());
  door_.sysop.Show(" Creating " + ProperCase(name) + "\n\r", Logged::ByTheReport);
  bank_.Create(name, door_.HeaderTemplate);
}

void Session::BankFileCannotBeOpened(int error) {
  const std::string& name = door_.settings.BankFile;
  door_.access.ReportCannotOpen(name, error);
  if (door_.terminal().RemoteActive) door_.terminal().FossilDeinit();
  door_.log.WriteLogLine(
      '!', "BNK  Can't open `" + Printable(ProperCase(name)) + "': " + OpenFailureReason(name, error) + ".");
  Terminate(door_.log, 1);
}

std::string Session::CallerNameText() { return door_.settings.AliasName ? Caller().UserAlias() : Caller().UserName(); }

// The search reads under a shared lock; a caller billed beyond the time
// remaining is charged within the same look at the file.
void Session::FindOrOpenAccount() {
  const bool charging = pass_.TimeDeficit != 0 && !door_.flags.IsManager;
  bool found = false;
  {
    const BankLock lock = bank_.Lock(charging ? LockKind::Exclusive : LockKind::Shared);
    found = bank_.FindAccount(CallerNameText(), pass_.Account);
    if (found) {
      pass_.AccountNumber = bank_.Position() - 1;
      ChargeDeficit();
    }
  }
  if (found) return;
  OpenAccount();
  ChargeDeficit();
}

void Session::OpenAccount() {
  door_.flags.OpenedThisCall = true;
  const std::int16_t free_minutes = door_.settings.NewAccount;
  std::string text = C(4) + " Opening a new account.";
  if (free_minutes != 0) text += " " + C(6) + Decimal(free_minutes) + C(2) + " FREE " + C(4) + "minutes.";
  Out(text + "\n\n\r");
  pass_.Account = BankRecord();
  RefreshName();
  pass_.Account.SetLastVisit(door_.timing.DateTimeText());
  pass_.Account.SetBalance(free_minutes);
  pass_.AccountIsNew = true;
}

// Minutes the caller used beyond the time remaining come off the balance,
// except for a manager; a balance never stays negative.
void Session::ChargeDeficit() {
  BankRecord& account = pass_.Account;
  const bool charged = !door_.flags.IsManager && !pass_.AccountIsNew;
  if (charged) account.SetBalance(Clamp16(static_cast<std::int64_t>(account.Balance()) + pass_.TimeDeficit));
  if (account.Balance() < 0) account.SetBalance(0);
  if (charged && pass_.TimeDeficit != 0) bank_.WriteRecord(pass_.AccountNumber, account);
}

// The name is a byte copy of the caller's 36-byte user name, or of the
// 21-byte alias over the start of the field.
void Session::RefreshName() {
  const UserRecord& caller = Caller();
  if (door_.settings.AliasName) {
    pass_.Account.CopyIntoName(caller.UserAliasBytes(), kUserAliasWidth);
  } else {
    pass_.Account.CopyIntoName(caller.UserNameBytes(), kUserNameWidth);
  }
}

// Minutes above the caller's account limit are lost.
void Session::ApplyAccountLimit() {
  const std::int16_t limit = pass_.CallerAccountLimit;
  if (limit != 0 && pass_.Account.Balance() > limit) pass_.Account.SetBalance(limit);
  if (Caller().TimeRemaining() < 0) Caller().SetTimeRemaining(0);
}

void Session::FirstPassLogLines() {
  Log& log = door_.log;
  if (!log.enabled()) return;
  const std::int16_t balance = pass_.Account.Balance();
  if (door_.flags.OpenedThisCall) {
    log.EndLine(".");
    log.WriteLogLine('+', "BNK  Creating a New Bank Account?" +
                              (balance > 0 ? " Balance = " + Decimal(balance) + "." : std::string()));
  } else {
    log.EndLine(", Balance = " + Decimal(balance) + ".");
  }
  const Settings& s = door_.settings;
  const std::int16_t event_minutes = door_.flags.EventMinutes;
  const std::int32_t reach = static_cast<std::int32_t>(pass_.MaxWithdrawal) + Caller().TimeRemaining();
  if (pass_.CallerDailyLimit != 0 && event_minutes < 1440 && !s.DepositOnly && reach >= event_minutes) {
    log.WriteLogLine('+', "BNK  EVENT " + s.EventTime + ", starts in " + Decimal(event_minutes) + " mins. " +
                              (pass_.MaxWithdrawal > 0 ? "Max. Withdrawal " + Decimal(pass_.MaxWithdrawal) + "."
                                                       : std::string("Online at EVENT start?")));
  }
  if (s.DepositOnly) {
    log.WriteLogLine('+',
                     "BNK  Deposit Only between " + s.DepositOnlyStart + " Hrs. and " + s.DepositOnlyEnd + " Hrs.");
  }
}

}  // namespace horasafe
