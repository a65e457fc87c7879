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

// The longest amount text a caller may type.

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
  const UserRecord& caller = Caller();
  // The daily limit covers the time used today, the time left in this call
  // and the time online in this call; the interest of the visit raises it.
  std::int64_t most = static_cast<std::int64_t>(pass_.CallerDailyLimit) + door_.flags.InterestAllowance -
                      caller.TimeOnToday() - caller.TimeRemaining() - door_.flags.OnlineHalfMinutes / 2;
  most = std::min<std::int64_t>(most, pass_.Account.Balance());
  if (most + caller.TimeRemaining() >= s.EventMinutes) {
    // No withdrawn minute may reach past the start of the host's event.
    most = std::max<std::int64_t>(static_cast<std::int64_t>(s.EventMinutes) - caller.TimeRemaining(), 0);
    Out(C(5) + " BBS event scheduled. ");
    if (most == 0) Out(C(6) + " No Withdrawals Allowed." + "\n\n\r");
  }
  pass_.MaxWithdrawal = Clamp16(most);
  if (pass_.MaxWithdrawal > 0) {
    Out(C(4) + " Maximum withdrawal is " + C(6) + Decimal(pass_.MaxWithdrawal) + C(4) + " Minutes." + "\n\n\r");
  }
}

// The amount typed after a prompt; nothing when the action is aborted. An
// amount whose time ran out comes back too, with QuitRequested set, so the
// action checks it but books nothing.
std::optional<std::int16_t> Session::AmountEntry(std::string_view refusal) {
  Terminal& terminal = door_.terminal();
  terminal.InputLine.clear();
  terminal.LineDone = false;
  if (terminal.CarrierDetect()) terminal.DrainInput(false);
  door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
  // Keys do not restart the time: the whole amount is typed within the limit.
  if (terminal.ReadAmount(CallerLimits()) == WaitEnd::TimedOut) pass_.QuitRequested = true;
  const std::optional<std::int16_t> amount = TypedAmount(refusal);
  if (!amount) {
    pass_.PassAborted = true;
    return std::nullopt;
  }
  Out("\n\r");
  return amount;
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

void Session::Deposit() {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  const std::int16_t limit = pass_.CallerAccountLimit;
  const std::int32_t room = static_cast<std::int32_t>(limit) - account.Balance();
  Out("\n\r\n\r");
  if (limit != 0 && room < caller.TimeRemaining()) {
    Out(C(4) + " Maximum Deposit is " + C(6) + Decimal(room) + C(4) + " minutes.");
  }
  if (limit == 0 || room > caller.TimeRemaining()) {
    Out(C(4) + " You have " + C(6) + Decimal(caller.TimeRemaining()) + C(4) + " minutes.");
  }
  Out(C(4) + " Deposit how many " + C(2) + "? " + C(7));
  std::optional<std::int16_t> amount = AmountEntry(" Deposits unavailable at this time.");
  if (!amount) return;
  if (*amount > caller.TimeRemaining()) {
    RefuseTooMuch();
    return;
  }
  if (pass_.QuitRequested) return;
  // The room below the account limit; without one, what the balance can
  // hold. The day's net minutes must hold the deposit too.
  const std::int32_t most =
      std::min((limit != 0 ? limit : kMostMinutes) - account.Balance(), kMostMinutes - account.TodayNet());
  if (*amount > most) {
    amount = Clamp16(std::max(most, 0));
    Out("\n\r" + C(5) + " Maximum deposit is " + C(2) + Decimal(*amount) + C(5) + " minutes." + C(7) +
        " Pay attention !" + C(5) + "\n\r");
  }
  BookMinutes(*amount, LastKindValue::KindDeposit, "Deposits");
}

// Moves minutes from the call's time remaining to the account (a deposit)
// or, when negative, back (a withdrawal); the day's net minutes count them.
void Session::BookMinutes(std::int16_t to_account, LastKindValue kind, const char* logged_as) {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  caller.SetTimeRemaining(Clamp16(caller.TimeRemaining() - to_account));
  account.SetBalance(Clamp16(account.Balance() + to_account));
  account.SetTodayNet(Clamp16(account.TodayNet() + to_account));
  account.SetLastKind(kind);
  pass_.KindBooked = true;
  door_.flags.OpenedThisCall = false;
  pass_.Booked = to_account;
  pass_.BookedAs = logged_as;
}

// An amount beyond what the caller has: the action is aborted.
void Session::RefuseTooMuch() {
  pass_.PassAborted = true;
  Out("\n\r" + C(2) + " You don't have that much time !" + C(1));
}

void Session::Withdraw() {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  if (door_.settings.DepositOnly || account.Balance() <= 0) return;
  Out("\n\r\n\r");
  Out(C(4) + " You have " + C(6) + Decimal(account.Balance()) + C(4) + " Minutes on account. Withdraw how many " +
      C(2) + "? " + C(7));
  std::optional<std::int16_t> amount = AmountEntry(" Withdrawal unavailable at this time.");
  if (!amount) return;
  if (*amount > account.Balance()) {
    RefuseTooMuch();
    return;
  }
  // The time remaining and the day's net minutes must hold the withdrawal.
  std::int32_t most = std::min(kMostMinutes - caller.TimeRemaining(), account.TodayNet() - INT16_MIN);
  if (pass_.CallerDailyLimit != 0) most = std::min<std::int32_t>(most, pass_.MaxWithdrawal);
  if (*amount > most) {
    amount = Clamp16(most);
    if (*amount > 0) {
      Out("\n\r" + C(5) + " You can only Withdraw " + C(2) + Decimal(*amount) + C(5) + " minutes." + C(7) +
          " Pay attention !" + C(5) + "\n\r");
    }
  }
  // An amount whose time ran out is not booked, and so not logged.
  if (pass_.QuitRequested) return;
  BookMinutes(static_cast<std::int16_t>(-*amount), LastKindValue::KindWithdrawal, "Withdrew");
}

void Session::ByteBank() {
  UserRecord& caller = Caller();
  BankRecord& account = pass_.Account;
  const double rate = DownloadRate(caller.BaudRate());
  const std::int16_t downloads = caller.DownloadsToday();
  const std::int32_t need = static_cast<std::int32_t>(std::trunc(downloads / rate)) + 1;
  Out(C(7) + "\n\n\r");
  Out(C(4) + " Downloads of " + C(6) + Decimal(downloads) + C(4) + " Kbytes. ");
  Out(C(6) + " 1 " + C(4) + "minute erases " + C(6) + Fixed(rate, 2) + C(4) + " Kbytes." + "\n\n\r");
  Out(C(6) + " " + Decimal(need) + C(4) + " minutes erases " + C(6) + Decimal(downloads) + C(4) + " Kbytes.");
  Out(C(4) + " Withdraw how many " + C(6) + "MINUTES" + C(2) + " ? " + C(7));
  std::optional<std::int16_t> amount = AmountEntry(" Withdrawal unavailable at this time.");
  if (!amount) return;
  if (*amount > account.Balance()) {
    RefuseTooMuch();
    return;
  }
  if (*amount > need) {
    amount = Clamp16(need);
    Out("\n\r" + C(5) + " You only need " + C(6) + Decimal(need) + C(5) + " minutes !" + "\n\r");
  }
  if (pass_.QuitRequested) return;
  door_.flags.OpenedThisCall = false;
  pass_.ByteBankMinutes = *amount;
  pass_.DownloadsBefore = downloads;
  pass_.DownloadRate = rate;
  EraseDownloads();
  account.SetBalance(Clamp16(account.Balance() - *amount));
  account.SetLastKind(LastKindValue::KindByteBank);
  pass_.KindBooked = true;
}

// The day's downloads less what the ByteBank's minutes erase.
void Session::EraseDownloads() {
  UserRecord& caller = Caller();
  const std::int64_t erased = static_cast<std::int64_t>(std::trunc(pass_.ByteBankMinutes * pass_.DownloadRate));
  caller.SetDownloadsToday(Clamp16(std::max<std::int64_t>(pass_.DownloadsBefore - erased, 0)));
  if (door_.caller.size > kUserRecordBaseSize) caller.SetDownloadsTodayCopy(caller.DownloadsToday());
}

}  // namespace horasafe
