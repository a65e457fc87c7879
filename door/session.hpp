// The caller's session: passes of bill, account, menu, action and
// write-back, until the caller quits, the carrier drops or the caller stays
// idle too long; then the closing screen and log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/account_merge.hpp"
#include "door/door_context.hpp"
#include "door/minute_rules.hpp"
#include "files/bank_file.hpp"
#include "files/bank_record.hpp"

namespace horasafe {

// The longest amount text a caller may type.
inline constexpr std::size_t kAmountDigits = 4;

// How a pass ended, which decides what it writes back and whether the
// session goes on.
enum class PassEnd {
  NothingChosen,     // Q, Enter, a lost carrier or an idle caller at the menu: nothing written or undone
  Aborted,           // refused, or the action wrote what it changed itself: the account is undone
  AbortedTimedOut,   // refused, and the caller's time ran out: the session ends
  Booked,            // the account, the header record and the caller's record are written
  TimedOutAtAmount,  // an amount whose time ran out: the visit is written, nothing booked; the session ends
};

// Whether the session ends after a pass that ended so.
bool EndsSession(PassEnd end);

// The amount a caller typed at a prompt: nothing when the action is
// aborted; and whether the time ran out while it was typed, in which case
// it is checked but not booked.
struct AmountTyped {
  std::optional<std::int16_t> minutes;
  bool timed_out = false;
};

// The state of one session pass, made fresh at the start of each pass.
struct PassState {
  bool AccountIsNew = false;           // the account exists only in memory
  bool ManagerAccountDeleted = false;  // the manager deleted the manager's own account
  std::int16_t MaxWithdrawal = 1440;
  std::int16_t TimeDeficit = 0;  // minutes billing drove the time remaining below 0
  std::int16_t CallerDailyLimit = 0;
  std::int16_t CallerAccountLimit = 0;
  BankRecord Account;                       // the caller's account
  BankRecord SavedAccount;                  // the account as the pass found it
  BankRecord Welcomed;                      // the account after the welcome, before the account limit's cut
  bool DayReset = false;                    // the welcome reset the day's counters
  std::optional<LastKindValue> BookedKind;  // the kind of the minutes an action booked
  // What the pass's action booked, which the write-back books again onto
  // the account as it is then, and logs.
  PassMoves Moves;
  // A ByteBank: the downloads before it and the Kbytes a minute erases.
  std::int32_t DownloadsBefore = 0;
  double DownloadRate = 0;
  std::int32_t AccountNumber = 0;  // its record in the bank data file, when it is there
  std::string PreviousVisit;       // the account's last visit before this pass
};

class Session {
 public:
  explicit Session(DoorContext& door) : door_(door) { bank_.SetLockWait(door.BankLockWait); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs passes until one ends the session, then the end of the session,
  // and returns: the program ends with exit code 0.
  void Run();

 private:
  // The steps of a pass.
  // One pass; true when the session ends after it.
  bool RunPass();
  void Bill(bool move_start);
  void OpenBankFile();
  [[noreturn]] void BankFileCannotBeOpened(int error);
  void FindOrOpenAccount();
  void OpenAccount();
  void ChargeDeficit();
  void RefreshName();
  void WelcomeAndInterest();
  void ApplyAccountLimit();
  void FirstPassLogLines();

  // The status line and the title line.
  void StatusLine(bool in_pass);
  std::string Title();

  // The main menu.
  void ShowMenu();
  std::optional<char> MenuChoice();
  bool Offers(char key);
  PassEnd RunAction(char key);

  // Moving minutes.
  void WithdrawalLimits();
  DailyUse TodaysUse() const;
  AmountTyped AmountEntry(std::string_view refusal);
  std::optional<std::int16_t> TypedAmount(std::string_view refusal);
  PassEnd Deposit();
  PassEnd Withdraw();
  PassEnd ByteBank();
  void BookMinutes(std::int16_t to_account, LastKindValue kind);
  PassEnd RefuseTooMuch(const AmountTyped& typed);
  void ShowDepositCut(std::int16_t minutes);
  void ShowWithdrawalCut(std::int16_t minutes);

  // The minute transfer.
  struct TransferState {
    std::string caller_name;
    std::int16_t start_balance = 0;
    std::int32_t already = 0;    // minutes the caller transferred today before
    std::int32_t allowance = 0;  // minutes the caller may still transfer today
  };
  enum class Offer { Next, Chosen, Stop, TimedOut };
  struct Search {
    Offer end = Offer::Next;  // Next: the end of the file without a choice
    bool shown_one = false;
    std::int32_t chosen = 0;  // the recipient's record, when one was chosen
  };
  bool TransferOffered();
  PassEnd TransferMinutes();
  std::optional<std::string> AskForRecipient();
  Search SearchRecipient(const std::string& text, const std::string& caller_name);
  Offer OfferCandidate(const std::string& name, std::size_t match, std::size_t length);
  std::optional<std::int16_t> TransferAmount(const TransferState& t, const BankRecord& recipient);
  void BookTransfer(const TransferState& t, std::int32_t recipient_number, const BankRecord& recipient,
                    std::int16_t minutes);
  // Why a transfer was not booked after all.
  enum class Refusal { None, Unavailable, NotThatMuch };
  struct TransferBooked {
    std::int16_t minutes = 0;  // 0: nothing booked
    Refusal refusal = Refusal::None;
    std::string recipient_name;
  };
  void ShowRefusal(Refusal refusal);
  TransferBooked BookTransferLocked(std::int32_t recipient_number, const BankRecord& recipient, std::int16_t minutes);
  bool FindRecipient(std::int32_t& number, const BankRecord& chosen, std::int32_t caller_number, BankRecord& now);

  // The sysop's bank manager, for a caller with the manager right.
  PassEnd BankManagerFromMenu();

  // The help text.
  PassEnd HelpText();
  enum class MoreAnswer { Go, NonStop, Stop, TimedOut, CarrierLost };
  MoreAnswer MorePrompt();

  // The end of a pass and of the session.
  void EndOfPass(PassEnd end);
  PassChanges Changes() const;
  std::string CallerNameText();
  void WriteBackAccount();
  void BookUnderLock(BankRecord& merged);
  void EraseDownloads();
  void LogBooking();
  void EndOfSession();
  void ClosingLog();

  // Helpers.
  const std::string& C(int n);
  void Out(std::string_view text);
  std::string AccountName() const { return pass_.Account.Name(); }
  UserRecord& Caller() { return door_.caller.record; }
  // The caller has gone: the line's carrier, or the console of a local call has hung up.
  bool CarrierGone();
  bool IdleTooLong();
  WaitLimits CallerLimits() const;

  DoorContext& door_;
  PassState pass_;
  BankFile bank_;
};

}  // namespace horasafe
