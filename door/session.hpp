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
#include "files/bank_file.hpp"
#include "files/bank_record.hpp"

namespace horasafe {

// The longest amount text a caller may type, and the most minutes a 16-bit
// figure holds.
inline constexpr std::size_t kAmountDigits = 4;
inline constexpr std::int32_t kMostMinutes = INT16_MAX;

// The state of one session pass, made fresh at the start of each pass.
struct PassState {
  bool AccountIsNew = false;           // the account exists only in memory
  bool PassAborted = false;            // the pass writes nothing back
  bool QuitRequested = false;          // the session ends after this pass
  bool ManagerAccountDeleted = false;  // the manager deleted the manager's own account
  bool ActionChosen = false;           // a menu key other than Q or Enter was taken
  std::int16_t MaxWithdrawal = 1440;
  std::int16_t TimeDeficit = 0;  // minutes billing drove the time remaining below 0
  std::int16_t CallerDailyLimit = 0;
  std::int16_t CallerAccountLimit = 0;
  BankRecord Account;       // the caller's account
  BankRecord SavedAccount;  // the account as the pass found it
  BankRecord Welcomed;      // the account after the welcome
  bool DayReset = false;    // the welcome reset the day's counters
  bool KindBooked = false;  // an action set the account's last kind
  // Minutes a deposit (above 0) or withdrawal (below 0) moved to the
  // account, logged once the account is written back.
  std::int16_t Booked = 0;
  const char* BookedAs = nullptr;
  // A ByteBank: the minutes spent, the downloads before it and the Kbytes a
  // minute erases, logged once the account is written back.
  std::int16_t ByteBankMinutes = 0;
  std::int16_t DownloadsBefore = 0;
  double DownloadRate = 0;
  std::int32_t AccountNumber = 0;  // its record in the bank data file, when it is there
  std::string PreviousVisit;       // the account's last visit before this pass
};

class Session {
 public:
  explicit Session(DoorContext& door) : door_(door) { bank_.SetLockWait(door.BankLockWait); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs passes until QuitRequested, then the end of the session; ends the
  // program with exit code 0.
  [[noreturn]] void Run();

 private:
  // The steps of a pass.
  void RunPass();
  void Bill(bool move_start);
  void OpenBankFile();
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
  void RunAction(char key);

  // Moving minutes.
  void WithdrawalLimits();
  std::optional<std::int16_t> AmountEntry(std::string_view refusal);
  std::optional<std::int16_t> TypedAmount(std::string_view refusal);
  void Deposit();
  void Withdraw();
  void ByteBank();
  void BookMinutes(std::int16_t to_account, LastKindValue kind, const char* logged_as);
  void RefuseTooMuch();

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
  void TransferMinutes();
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
  void BankManagerFromMenu();

  // The help text.
  void HelpText();
  enum class MoreAnswer { Go, NonStop, Stop, TimedOut, CarrierLost };
  MoreAnswer MorePrompt();

  // The end of a pass and of the session.
  void EndOfPass();
  PassChanges Changes() const;
  std::string CallerNameText();
  void WriteBackAccount();
  void CoverTakenMinutes(BankRecord& merged);
  void EraseDownloads();
  void LogBooking();
  [[noreturn]] void EndOfSession();
  void ClosingLog();

  // Helpers.
  const std::string& C(int n);
  void Out(std::string_view text);
  std::string AccountName() const { return pass_.Account.Name(); }
  UserRecord& Caller() { return door_.caller.record; }
  bool CarrierGone();
  bool IdleTooLong();
  WaitLimits CallerLimits() const;

  DoorContext& door_;
  PassState pass_;
  BankFile bank_;
};

}  // namespace horasafe
