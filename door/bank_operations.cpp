// The three ways a caller moves minutes: a deposit from the call to the
// account, a withdrawal from the account to the call, and the ByteBank that
// spends account minutes on the day's download tally. Every minute sum stays
// within 16 bits: an amount that would carry one past 32767 is cut.
#include <algorithm>
#include <cmath>

#include "door/session.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// Kbytes one ByteBank minute erases at the caller's line speed (eleven bits
// a byte on the line).
double DownloadRate(std::uint16_t baud_rate) {
  if (baud_rate == 4800) return 16.44;
  if (baud_rate != 0) return baud_rate / 11.0 * 60.0 / 1000.0;
  return 78.5454545;  // 14400 bits per second
}

}  // namespace

void Session::WithdrawalLimits() {
  const Settings& s = door_.settings;
  if (s.DepositOnly) {
    Out(C(4) + " No withdrawals are allowed between " + C(7) + s.DepositOnlyStart + C(4) + " Hrs. and " + C(7) +
        s.DepositOnlyEnd + C(4) + " Hrs." + "\n\n\r");
  }
  if (pass_.CallerDailyLimit == 0 || s.DepositOnly) return;
  const MaxWithdrawalOf max =
      MaxWithdrawal(TodaysUse(), {.balance = pass_.Account.Balance(), .event_minutes = door_.flags.EventMinutes});
  if (max.event_scheduled) {
    Out(C(5) + " BBS event scheduled. ");
    if (max.minutes == 0) Out(C(6) + " No Withdrawals Allowed." + "\n\n\r");
  }
  pass_.MaxWithdrawal = max.minutes;
  if (pass_.MaxWithdrawal > 0) {
    Out(C(4) + " Maximum withdrawal is " + C(6) + Decimal(pass_.MaxWithdrawal) + C(4) + " Minutes." + "\n\n\r");
  }
}

DailyUse Session::TodaysUse() const {
  const UserRecord& caller = door_.caller.record;
  return DailyUse{pass_.CallerDailyLimit, door_.flags.InterestAllowance, caller.TimeOnToday(), caller.TimeRemaining(),
                  static_cast<std::int16_t>(door_.flags.OnlineHalfMinutes / 2)};
}

// The amount typed after a prompt, and whether the time ran out meanwhile;
// an amount whose time ran out is checked but not booked.
AmountTyped Session::AmountEntry(std::string_view refusal) {
  Terminal& terminal = door_.terminal();
  terminal.InputLine.clear();
  terminal.LineDone = false;
  if (terminal.CarrierDetect()) terminal.DrainInput(false);
  door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
  AmountTyped typed;
  // Keys do not restart the time: the whole amount is typed within the limit.
  typed.timed_out = terminal.ReadAmount(CallerLimits()) == WaitEnd::TimedOut;
  typed.minutes = TypedAmount(refusal);
  if (typed.minutes) Out("\n\r");
  return typed;
}

// The amount in InputLine: at most four characters of a whole number above
// 0; a negative one is refused with the refusal and the question.
std::optional<std::int16_t> Session::TypedAmount(std::string_view refusal) {
  const std::string& typed = door_.terminal().InputLine;
  const std::optional<std::int64_t> amount = typed.size() <= kAmountDigits ? ParseInteger(typed) : std::nullopt;
  if (!amount || *amount == 0) return std::nullopt;
  if (*amount < 0) {
    Out("\n\n\r" + C(3) + std::string(refusal) + C(5) + " Are you trying to steal " + C(4) + "?");
    return std::nullopt;
  }
  return static_cast<std::int16_t>(*amount);
}

namespace {

// An action the caller's answer aborts; the session ends when the time ran out.
PassEnd AbortedEnd(const AmountTyped& typed) { return typed.timed_out ? PassEnd::AbortedTimedOut : PassEnd::Aborted; }

}  // namespace

PassEnd Session::Deposit() {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  const std::int16_t limit = pass_.CallerAccountLimit;
  const std::int32_t room = RoomUnderLimit(AccountLimit(limit), account.Balance());
  Out("\n\r\n\r");
  if (limit != 0 && room < caller.TimeRemaining()) {
    Out(C(4) + " Maximum Deposit is " + C(6) + Decimal(room) + C(4) + " minutes.");
  }
  if (limit == 0 || room > caller.TimeRemaining()) {
    Out(C(4) + " You have " + C(6) + Decimal(caller.TimeRemaining()) + C(4) + " minutes.");
  }
  Out(C(4) + " Deposit how many " + C(2) + "? " + C(7));
  const AmountTyped typed = AmountEntry(" Deposits unavailable at this time.");
  if (!typed.minutes) return AbortedEnd(typed);
  std::int16_t amount = *typed.minutes;
  if (amount > caller.TimeRemaining()) return RefuseTooMuch(typed);
  if (typed.timed_out) return PassEnd::TimedOutAtAmount;
  const std::int32_t most = DepositCeiling(AccountLimit(limit), account.Balance(), account.TodayNet());
  if (amount > most) {
    amount = static_cast<std::int16_t>(most);
    ShowDepositCut(amount);
  }
  BookMinutes(amount, LastKindValue::KindDeposit);
  return PassEnd::Booked;
}

void Session::ShowDepositCut(std::int16_t minutes) {
  Out("\n\r" + C(5) + " Maximum deposit is " + C(2) + Decimal(minutes) + C(5) + " minutes." + C(7) +
      " Pay attention !" + C(5) + "\n\r");
}

void Session::ShowWithdrawalCut(std::int16_t minutes) {
  if (minutes <= 0) return;
  Out("\n\r" + C(5) + " You can only Withdraw " + C(2) + Decimal(minutes) + C(5) + " minutes." + C(7) +
      " Pay attention !" + C(5) + "\n\r");
}

// Moves minutes from the call's time remaining to the account (a deposit)
// or, when negative, back (a withdrawal); the day's net minutes count them.
void Session::BookMinutes(std::int16_t to_account, LastKindValue kind) {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  caller.SetTimeRemaining(Clamp16(caller.TimeRemaining() - to_account));
  account.SetBalance(Clamp16(account.Balance() + to_account));
  account.SetTodayNet(Clamp16(account.TodayNet() + to_account));
  account.SetLastKind(kind);
  pass_.BookedKind = kind;
  door_.flags.OpenedThisCall = false;
  if (to_account >= 0) {
    pass_.Moves.deposited = to_account;
  } else {
    pass_.Moves.withdrawn = static_cast<std::int16_t>(-to_account);
  }
}

// An amount beyond what the caller has: the action is aborted.
PassEnd Session::RefuseTooMuch(const AmountTyped& typed) {
  Out("\n\r" + C(2) + " You don't have that much time !" + C(1));
  return AbortedEnd(typed);
}

PassEnd Session::Withdraw() {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  if (door_.settings.DepositOnly || account.Balance() <= 0) return PassEnd::Booked;
  Out("\n\r\n\r");
  Out(C(4) + " You have " + C(6) + Decimal(account.Balance()) + C(4) + " Minutes on account. Withdraw how many " +
      C(2) + "? " + C(7));
  const AmountTyped typed = AmountEntry(" Withdrawal unavailable at this time.");
  if (!typed.minutes) return AbortedEnd(typed);
  std::int16_t amount = *typed.minutes;
  if (amount > account.Balance()) return RefuseTooMuch(typed);
  const std::optional<std::int16_t> daily =
      pass_.CallerDailyLimit != 0 ? std::optional<std::int16_t>(pass_.MaxWithdrawal) : std::nullopt;
  const std::int32_t most = WithdrawalCeiling(account.Balance(), account.TodayNet(), caller.TimeRemaining(), daily);
  if (amount > most) {
    amount = static_cast<std::int16_t>(most);
    ShowWithdrawalCut(amount);
  }
  // An amount whose time ran out is not booked, and so not logged.
  if (typed.timed_out) return PassEnd::TimedOutAtAmount;
  BookMinutes(static_cast<std::int16_t>(-amount), LastKindValue::KindWithdrawal);
  return PassEnd::Booked;
}

PassEnd Session::ByteBank() {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  const double rate = DownloadRate(caller.BaudRate());
  // A long record's 32-bit count is shown and logged as far as 16 bits go.
  const std::int32_t downloads = door_.caller.DownloadsToday();
  const std::int16_t shown = Clamp16(downloads);
  const std::int16_t need = Clamp16(static_cast<std::int64_t>(std::trunc(downloads / rate)) + 1);
  Out(C(7) + "\n\n\r");
  Out(C(4) + " Downloads of " + C(6) + Decimal(shown) + C(4) + " Kbytes. ");
  Out(C(6) + " 1 " + C(4) + "minute erases " + C(6) + Fixed(rate, 2) + C(4) + " Kbytes." + "\n\n\r");
  Out(C(6) + " " + Decimal(need) + C(4) + " minutes erases " + C(6) + Decimal(shown) + C(4) + " Kbytes.");
  Out(C(4) + " Withdraw how many " + C(6) + "MINUTES" + C(2) + " ? " + C(7));
  const AmountTyped typed = AmountEntry(" Withdrawal unavailable at this time.");
  if (!typed.minutes) return AbortedEnd(typed);
  std::int16_t amount = *typed.minutes;
  if (amount > account.Balance()) return RefuseTooMuch(typed);
  if (amount > ByteBankCeiling(account.Balance(), need)) {
    amount = need;
    Out("\n\r" + C(5) + " You only need " + C(6) + Decimal(need) + C(5) + " minutes !" + "\n\r");
  }
  if (typed.timed_out) return PassEnd::TimedOutAtAmount;
  door_.flags.OpenedThisCall = false;
  pass_.Moves.spent = amount;
  pass_.DownloadsBefore = downloads;
  pass_.DownloadRate = rate;
  EraseDownloads();
  account.SetBalance(Clamp16(account.Balance() - amount));
  account.SetLastKind(LastKindValue::KindByteBank);
  pass_.BookedKind = LastKindValue::KindByteBank;
  return PassEnd::Booked;
}

// The day's downloads less what the ByteBank's minutes erase.
void Session::EraseDownloads() {
  const std::int64_t erased = static_cast<std::int64_t>(std::trunc(pass_.Moves.spent * pass_.DownloadRate));
  door_.caller.SetDownloadsToday(static_cast<std::int32_t>(std::max<std::int64_t>(pass_.DownloadsBefore - erased, 0)));
}

}  // namespace horasafe
