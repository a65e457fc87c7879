// The minute transfer: the caller names another account by a search text,
// picks it from the candidates offered one at a time, and gives it minutes
// within the caller's daily allowance and the recipient's account limit.
#include <algorithm>
#include <cctype>
#include <optional>

#include "door/session.hpp"
#include "platform/held_signals.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr const char* kUnavailable = " Transfer unavailable at this time.";

}  // namespace

bool Session::TransferOffered() {
  const Settings& s = door_.settings;
  const BankRecord& account = pass_.Account;
  return !door_.flags.OpenedThisCall && s.TransferOk && account.Balance() > 0 &&
         account.TransferredToday() < s.MaxTransfer && bank_.RecordCount() > 2;
}

std::optional<std::string> Session::AskForRecipient() {
  const std::int16_t min_search = door_.settings.MinSearch;
  for (;;) {
    std::string prompt = "\n\n\r" + C(4) + " Transfer to whom ? [" + C(7) + "User name or Search string" + C(4) + "]";
    if (min_search > 1) {
      prompt += ",\n\r\n" + C(4) + " (Your Search String must be atleast " + C(6) + Decimal(min_search) + C(4) +
                " characters.)";
    }
    Out(prompt + ": " + C(6));
    // The inactivity limit covers every try, from the start of the transfer.
    door_.terminal().ReadLine(CallerLimits());
    std::string answer = door_.terminal().InputLine;
    if (answer.empty()) return std::nullopt;
    if (min_search <= 1 || answer.size() >= static_cast<std::size_t>(min_search)) return answer;
  }
}

// The name is shown as Printable shows it, one character for one, so the
// match keeps its place in it.
Session::Offer Session::OfferCandidate(const std::string& name, std::size_t match, std::size_t length) {
  Terminal& terminal = door_.terminal();
  const std::string shown = Printable(name);
  door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
  bool long_prompt = false;
  for (;;) {
    std::string text = "\n\n\r" + C(4) + " Transfer to " + C(7) + "`" + shown.substr(0, match) + C(3) +
                       shown.substr(match, length) + C(7) + shown.substr(match + length) + "' " + C(4) + "[";
    text += long_prompt ? C(6) + "Y" + C(4) + ")es, " + C(6) + "N" + C(4) + ")o, " + C(6) + "Q" + C(4) + ")uit] "
                        : C(5) + "y,N,q,?" + C(4) + "] ";
    Out(text + C(2) + "? " + C(1));
    // Backspace, typed alone or instead of the Enter that confirms a key,
    // waits for another key without a new prompt.
    WaitEnd end;
    do {
      end = terminal.ReadChoice(AnyKey(), CallerLimits(), door_.flags.HotKeys);
    } while (end == WaitEnd::Cancelled || (end == WaitEnd::Answered && terminal.Key[0] == kBackspace));
    if (IdleTooLong()) return Offer::TimedOut;
    if (end == WaitEnd::CarrierLost || CarrierGone()) return Offer::Stop;
    switch (UpperChar(terminal.Key[0])) {
      case '?': long_prompt = true; continue;
      case 'Q': return Offer::Stop;
      case 'Y': return Offer::Chosen;
      default: return Offer::Next;
    }
  }
}

Session::Search Session::SearchRecipient(const std::string& text, const std::string& caller_name) {
  const std::string wanted = UpperCase(text);
  const std::string caller = UpperCase(caller_name);
  Search search;
  for (std::int32_t n = 1; n < bank_.RecordCount(); ++n) {
    BankRecord candidate;
    bank_.ReadRecord(n, candidate);
    const std::string name = candidate.Name();
    const std::string upper = UpperCase(name);
    const std::size_t match = upper.find(wanted);
    // Never the caller's own account, nor one whose name holds the caller's.
    if (match == std::string::npos || upper.find(caller) != std::string::npos) continue;
    search.shown_one = true;
    search.end = OfferCandidate(name, match, wanted.size());
    if (search.end == Offer::Next) continue;
    if (search.end == Offer::Chosen) search.chosen = n;
    return search;
  }
  search.end = Offer::Next;  // the end of the file without a choice
  return search;
}

std::optional<std::int16_t> Session::TransferAmount(const TransferState& t, const BankRecord& recipient) {
  Terminal& terminal = door_.terminal();
  const std::int16_t balance = recipient.Balance();
  Out("\n\n\r" + C(4) + " " + Printable(recipient.Name()) + " has " + C(6) + Decimal(balance) + C(4) + " minutes.");
  const std::int16_t limit = door_.levels.AccountLimitOf(recipient.PrivLevel());
  if (limit != 0 && balance >= limit) {
    Out(" Bank account is " + C(3) + "FULL" + C(4) + "!");
    return std::nullopt;
  }
  if (limit != 0) Out(" Account Limit is " + C(7) + Decimal(limit) + C(4) + " minutes.");
  Out("\n\r\n" + C(4) + " You have " + C(6) + Decimal(t.start_balance) + C(4) + " Minutes. Transfer Amount ");
  const std::int32_t room = TransferRoom(t.start_balance, AccountLimit(limit), balance);
  Out("( Maximum " + C(7) + Decimal(std::min(t.allowance, room)) + C(4) + " Min.) " + C(2) + "? " + C(7));

  if (terminal.CarrierDetect()) terminal.DrainInput(false);
  door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
  terminal.ReadLine(CallerLimits());
  const std::optional<std::int16_t> amount = TypedAmount(kUnavailable);
  if (!amount) return std::nullopt;
  if (*amount > t.start_balance) {
    ShowRefusal(Refusal::NotThatMuch);
    return std::nullopt;
  }
  std::int32_t n = static_cast<std::int32_t>(*amount);
  if (n > room) {
    n = room;
    if (room < t.allowance) {
      Out("\n\n\r" + C(4) + " You can only transfer " + C(3) + Decimal(room) + C(4) + " minutes. The Account is " +
          C(3) + "FULL" + C(4) + "!");
    }
  }
  if (n > t.allowance) {
    n = t.allowance;
    Out("\n\n\r" + C(3) + " The Maximum Transfer amount of " + C(6) + Decimal(n) + C(3) + " Minutes was transfered!");
  }
  if (n <= 0) return std::nullopt;  // nothing the recipient can take
  return static_cast<std::int16_t>(n);
}

// The transfer is booked under the exclusive lock, on both accounts as they
// are now: the caller's found afresh, with what the pass did applied as a
// write-back would, and the recipient's at the record chosen or, when a sort
// has moved it, by its name. What the caller no longer has, or the recipient
// can no longer take, is not moved.
void Session::BookTransfer(const TransferState& t, std::int32_t recipient_number, const BankRecord& recipient,
                           std::int16_t minutes) {
  TransferBooked booked;
  // From the lock on, a signal that would end the door waits until the log
  // line is written: a door stopped after the journal's removal and before
  // it would leave minutes moved that no log tells of. The hold begins once
  // the lock is taken, so that waiting for another program's lock is not
  // held.
  std::optional<HeldSignals> hold;
  {
    const BankLock lock = bank_.Lock(LockKind::Exclusive);
    hold.emplace();
    booked = BookTransferLocked(recipient_number, recipient, minutes);
  }
  if (booked.refusal != Refusal::None) {
    hold.reset();
    ShowRefusal(booked.refusal);
    return;
  }
  door_.log.WriteLogLine('=', "BNK  " + t.caller_name + " - transfered " + Decimal(booked.minutes) + " min. to " +
                                  booked.recipient_name + ".");
  hold.reset();
}

// A refusal in the colour it has where the amount is typed.
void Session::ShowRefusal(Refusal refusal) {
  if (refusal == Refusal::NotThatMuch) Out("\n\n\r" + C(2) + " You don't have that much time !" + C(1));
  if (refusal == Refusal::Unavailable) Out("\n\n\r" + C(3) + kUnavailable + C(1));
}

Session::TransferBooked Session::BookTransferLocked(std::int32_t recipient_number, const BankRecord& recipient,
                                                    std::int16_t minutes) {
  const Settings& s = door_.settings;
  TransferBooked booked;
  BankRecord now;
  std::int32_t caller_number = pass_.AccountNumber;
  if (!bank_.FindAccountAgain(caller_number, CallerNameText(), now)) {
    booked.refusal = Refusal::Unavailable;
    return booked;
  }
  BankRecord receiving;
  if (!FindRecipient(recipient_number, recipient, caller_number, receiving)) {
    booked.refusal = Refusal::Unavailable;
    return booked;
  }
  // The transfer writes the caller's account as it finds it, with the
  // pass's visit (which takes a mark for deletion off), but neither renews
  // the name nor clears the day's net.
  BankRecord caller = MergeVisit(now, Changes(), pass_.Account);
  caller.CopyIntoName(now.data() + BankRecord::kNameOffset, kNameWidth);
  caller.SetTodayNet(now.TodayNet());
  if (minutes > caller.Balance()) {
    booked.refusal = Refusal::NotThatMuch;
    return booked;
  }
  const std::int16_t limit = door_.levels.AccountLimitOf(receiving.PrivLevel());
  const std::int32_t n = std::min({static_cast<std::int32_t>(minutes),
                                   TransferRoom(caller.Balance(), AccountLimit(limit), receiving.Balance()),
                                   TransferAllowance(s.MaxTransfer, caller.TransferredToday())});
  if (n <= 0) {
    booked.refusal = Refusal::Unavailable;
    return booked;
  }
  const BankRecord receiving_before = receiving;
  receiving.SetBalance(static_cast<std::int16_t>(receiving.Balance() + n));
  caller.SetPrivLevel(Caller().Privilege());
  if (s.RemoveHiddenStatus) caller.SetHidden(0);
  caller.SetBalance(static_cast<std::int16_t>(caller.Balance() - n));
  caller.SetTransferredToday(static_cast<std::uint8_t>(caller.TransferredToday() + n));
  caller.SetLastKind(LastKindValue::KindTransfer);
  caller.SetLastVisit(door_.timing.DateTimeText());
  // The two accounts are written as one step: a door that dies between the
  // two writes leaves the journal, and the next program to lock the file
  // puts both accounts back as they were.
  bank_.BeginJournal(
      {{recipient_number, receiving_before, receiving, std::nullopt}, {caller_number, now, caller, std::nullopt}});
  bank_.WriteRecord(recipient_number, receiving);
  bank_.WriteRecord(caller_number, caller);
  bank_.UpdateHeaderAfterTransfer(kBannerText, door_.timing.DateTimeText());
  bank_.EndJournal();
  pass_.AccountNumber = caller_number;
  pass_.SavedAccount = caller;
  booked.minutes = static_cast<std::int16_t>(n);
  booked.recipient_name = receiving.Name();
  return booked;
}

// The recipient's account as it is now: still at the record chosen, or
// where a sort has put it; false when it is gone.
bool Session::FindRecipient(std::int32_t& number, const BankRecord& chosen, std::int32_t caller_number,
                            BankRecord& now) {
  return bank_.FindAccountAgain(number, chosen.NameView(), now) && number != caller_number;
}

PassEnd Session::TransferMinutes() {
  const BankRecord& account = pass_.Account;
  TransferState t;
  t.caller_name = account.Name();
  t.start_balance = account.Balance();
  t.already = account.TransferredToday();
  t.allowance = TransferAllowance(door_.settings.MaxTransfer, t.already);
  door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();

  const std::optional<std::string> text = AskForRecipient();
  if (text) {
    const Search search = SearchRecipient(*text, t.caller_name);
    if (search.chosen != 0) {
      BankRecord recipient;
      bank_.ReadRecord(search.chosen, recipient);
      if (const std::optional<std::int16_t> minutes = TransferAmount(t, recipient)) {
        BookTransfer(t, search.chosen, recipient, *minutes);
      }
    } else if (search.end == Offer::Next) {
      // The search text is the caller's, shown as such.
      const std::string shown = Printable(*text);
      Out("\n\n\r");
      if (search.shown_one) {
        Out(C(4) + " No more occurrences of " + C(6) + "`" + shown + "'" + C(4) + " in User Names." + C(1) + "\r");
      } else {
        Out(C(3) + " Can't find " + C(6) + "`" + shown + "'" + C(3) + " in any other User Names!" + C(1) + "\r");
      }
    }
  }
  door_.terminal().Key = std::string(1, '\x7f');
  // Q ends only the search; an idle caller ends the visit, with the account
  // as it is in the file now and the balance the transfer began with.
  if (!IdleTooLong()) return PassEnd::Aborted;
  bank_.ReadRecord(pass_.AccountNumber, pass_.Account);
  pass_.Account.SetBalance(t.start_balance);
  return PassEnd::AbortedTimedOut;
}

}  // namespace horasafe
