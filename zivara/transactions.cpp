#include "zivara/transactions.hpp"

#include "platform/file_handle.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sysop_report.hpp"
#include "util/date_arith.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "zivara/closed_day.hpp"

namespace horasafe::zivara {

namespace {

std::string Line(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

// What the pass does with one account: the records it writes, and what it
// says about it afterwards.
struct Booking {
  enum class Outcome { Kept, NotFound, Closed, Sysop, Booked };
  Outcome outcome = Outcome::Booked;
  std::int32_t index = 0;
  BankRecord before;   // the account as found
  BankRecord account;  // as written: TodayNet cleared, a refund added
  std::int64_t user_offset = 0;
  // The holder's record as read, and as written when it is; made when the
  // account is decided (a record is thousands of bytes: a booking that is
  // moved about carries only its address).
  std::unique_ptr<UserRecord> user;
  std::string name;
  std::int16_t net = 0;
  std::int16_t amount = 0;  // the minutes carried into the holder's time
  std::int16_t refund = 0;
  std::int16_t before_time = 0;  // the holder's time online before a refund
  bool matched = false;          // a withdrawal on the ignore list
  NodeFile kept_by;              // the ACTIVExx.BBS of the holder's node on line
  ClosedDay closed;              // the day of the minutes and the host's new day
  std::string held;              // what the search showed, after the "= Found" line

  // The holder's record is written with the account.
  bool WritesUser() const { return outcome == Outcome::Booked && amount != 0; }
};

// Accounts are booked in groups: the changes to a group's accounts and
// holders' records are put in the bank file's journal first; then each
// account is written, the holder's record first, and reported; at the end of
// the group both files are flushed and the journal removed. A run killed at
// any moment leaves each account booked in both files or in neither (the
// next program to lock the bank file settles the journal by the holder's
// record); a report that fails ends the run with the minutes booked exactly
// once.
constexpr std::size_t kGroupSize = 256;

// The screen of the pass. What is shown while an account is decided (the
// report of a file that cannot be read, which ends the run) is held back, so
// that it comes after the lines of the accounts before it and this
// account's "= Found" line, as when each account is booked on its own.
class HeldScreen : public OutputSink {
 public:
  explicit HeldScreen(OutputSink& screen) : screen_(screen) {}
  void Write(std::string_view bytes) override {
    if (holding_) {
      held_.append(bytes);
    } else {
      screen_.Write(bytes);
    }
  }
  void Flush() override { screen_.Flush(); }
  void Hold() { holding_ = true; }
  std::string Release() {
    holding_ = false;
    return std::exchange(held_, std::string());
  }

 private:
  OutputSink& screen_;
  bool holding_ = false;
  std::string held_;
};

class AccountHandler {
 public:
  AccountHandler(ZivaraContext& run, HeldScreen& screen, UserFileSearch& search, IgnoreList& ignore, BankFile& bank,
                 int user_handle, const OnlineCallers& online)
      : run_(run),
        screen_(screen),
        search_(search),
        ignore_(ignore),
        bank_(bank),
        user_handle_(user_handle),
        online_(online) {}

  // Books the account that stands as record `index` of the bank data file,
  // with its group.
  void Handle(const BankRecord& account, std::int32_t index);
  // Writes and reports the accounts decided so far.
  void Finish();

 private:
  Booking Decide(const BankRecord& found, std::int32_t index);
  // Decide, with what it shows held back; when it ends the run, the group
  // before the account is booked and shown first.
  Booking DecideHeld(const BankRecord& found, std::int32_t index);
  void ShowFound(const Booking& booking);
  bool TouchesGroup(const Booking& booking) const;
  std::vector<JournalEntry> JournalOfGroup();
  void Report(const Booking& booking);
  void ReportNotFound(const std::string& name, std::int16_t amount);
  void ReportKept(const std::string& name, const NodeFile& active);
  void ReportClosed(const Booking& booking);

  ZivaraContext& run_;
  HeldScreen& screen_;
  UserFileSearch& search_;
  IgnoreList& ignore_;
  BankFile& bank_;
  int user_handle_;
  const OnlineCallers& online_;
  std::string user_path_;  // the user file's absolute path, learnt at the first booking
  std::vector<Booking> group_;
};

void AccountHandler::Handle(const BankRecord& account, std::int32_t index) {
  Booking booking = DecideHeld(account, index);
  if (TouchesGroup(booking)) {
    // A holder with two accounts: the second is decided on the record as
    // the first one's booking left it.
    Finish();
    booking = DecideHeld(account, index);
  }
  group_.push_back(std::move(booking));
  if (group_.size() >= kGroupSize) Finish();
}

Booking AccountHandler::DecideHeld(const BankRecord& found, std::int32_t index) {
  screen_.Hold();
  Booking booking;
  try {
    booking = Decide(found, index);
  } catch (const ProgramExit&) {
    const std::string report = screen_.Release();
    Finish();
    booking.net = found.TodayNet();
    booking.name = Printable(found.Name());
    ShowFound(booking);
    run_.out.Write(report);
    throw;
  }
  booking.held = screen_.Release();
  return booking;
}

bool AccountHandler::TouchesGroup(const Booking& booking) const {
  if (!booking.WritesUser()) return false;
  return std::any_of(group_.begin(), group_.end(), [&](const Booking& other) {
    return other.WritesUser() && other.user_offset == booking.user_offset;
  });
}

Booking AccountHandler::Decide(const BankRecord& found, std::int32_t index) {
  const ZivaraOptions& options = run_.options;
  Booking b;
  b.user = std::make_unique<UserRecord>();
  b.index = index;
  b.before = found;
  BankRecord account = found;
  b.net = account.TodayNet();
  b.amount = b.net;
  account.SetTodayNet(0);
  // The holder's name as the screen and the log show it; the account is
  // matched on its stored bytes.
  b.name = Printable(account.Name());
  if (const NodeFile* active = online_.ActiveFileOf(account)) {
    // The host writes the caller's record over the user file at logoff:
    // neither file is touched, and the account keeps its TodayNet.
    b.outcome = Booking::Outcome::Kept;
    b.kept_by = *active;
    return b;
  }

  CallerSearch holder;
  if (b.amount < 0) {
    if (options.UseIgnoreList) {
      b.matched = ignore_.IsOnIgnoreList(account);
      if (b.matched) b.amount = 0;
    }
    if (options.IgnoreAll) b.amount = 0;
    if (b.amount != 0 || options.Refund) holder = search_.FindCaller(account, *b.user);
  } else {
    holder = search_.FindCaller(account, *b.user);
  }

  if (!holder.Found && b.amount != 0) {
    // The transaction is dropped: the account keeps no TodayNet.
    b.outcome = Booking::Outcome::NotFound;
    b.account = account;
    return b;
  }
  if (holder.Found) {
    if (const auto closed = ClosedDayOf(found, *b.user, run_.UserRecordSize)) {
      // The host has begun a later day for the holder: the day the minutes
      // belong to is closed, and its time online is no longer known. They
      // are dropped as a missing holder's are: no record written, no refund,
      // the sysop's record included.
      b.outcome = Booking::Outcome::Closed;
      b.closed = *closed;
      b.account = account;
      return b;
    }
  }

  // Minutes withdrawn beyond the caller's time online today go back to the
  // account.
  if (options.Refund && holder.Found) {
    b.before_time = b.user->TimeOnToday();
    const std::int32_t left = static_cast<std::int32_t>(b.before_time) + b.net;
    if (left < 0) {
      // Minute sums stop at 32767 rather than wrap into negative minutes.
      b.refund = static_cast<std::int16_t>(std::min<std::int32_t>(-left, INT16_MAX));
      account.SetBalance(SaturatingAdd16(account.Balance(), b.refund));
    }
  }
  b.account = account;

  if (holder.Found && holder.Offset == 0) {
    // The first user record is the sysop's: it is never changed.
    b.outcome = Booking::Outcome::Sysop;
    return b;
  }
  if (b.amount != 0) {
    // Never below 0, and a deposit stops at 32767 rather than wrap.
    std::int16_t time_on = SaturatingAdd16(b.user->TimeOnToday(), b.amount);
    if (time_on < 0) time_on = 0;
    b.user->SetTimeOnToday(time_on);
    b.user_offset = holder.Offset;
  }
  return b;
}

// The journal of the group: every account written, with, where the holder's
// record is written too, the check that tells whether that write was done.
std::vector<JournalEntry> AccountHandler::JournalOfGroup() {
  std::vector<JournalEntry> entries;
  for (const Booking& b : group_) {
    if (b.outcome == Booking::Outcome::Kept) continue;
    JournalEntry entry{b.index, b.before, b.account, std::nullopt};
    if (b.WritesUser()) {
      if (user_path_.empty()) {
        user_path_ = PathOfDescriptor(user_handle_);
        if (user_path_.empty()) {
          throw ProgramExit(1, "user file " + run_.options.UserFile + ": cannot learn its path for the journal");
        }
      }
      const auto* name = reinterpret_cast<const char*>(b.user->data() + UserRecord::kUserNameOffset);
      entry.check = JournalCheck{user_path_, b.user_offset, std::string(name, kNameWidth),
                                 b.user_offset + static_cast<std::int64_t>(UserRecord::kTimeOnTodayOffset),
                                 static_cast<std::uint16_t>(b.user->TimeOnToday())};
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void AccountHandler::Finish() {
  if (group_.empty()) return;
  std::vector<JournalEntry> journal = JournalOfGroup();
  if (!journal.empty()) bank_.BeginJournal(journal);
  std::vector<Booking> group = std::move(group_);
  group_.clear();
  // Each account is written, then reported; a report that fails ends the
  // run with the journal still there, and the next program to lock the bank
  // file puts the accounts not yet written back as they were.
  for (const Booking& b : group) {
    if (b.outcome != Booking::Outcome::Kept) {
      if (b.WritesUser()) WriteUserRecordAt(run_, user_handle_, *b.user, b.user_offset);
      bank_.WriteRecord(b.index, b.account);
    }
    Report(b);
  }
  if (journal.empty()) return;
  const bool user_written = std::any_of(group.begin(), group.end(), [](const Booking& b) { return b.WritesUser(); });
  if (user_written && fdatasync(user_handle_) != 0) {
    const int error = errno;
    throw ProgramExit(1, "user file " + run_.options.UserFile + ": cannot flush it to disk: " + std::strerror(error));
  }
  bank_.EndJournal();
}

void AccountHandler::ShowFound(const Booking& b) {
  if (b.net < 0) {
    run_.out.Write("= Found `" + b.name + "' who withdrew " + Decimal(-static_cast<std::int32_t>(b.net)) + " mins.");
  } else {
    run_.out.Write("= Found `" + b.name + "' who deposited " + Decimal(b.net) + " mins.");
  }
}

void AccountHandler::Report(const Booking& b) {
  const ZivaraOptions& options = run_.options;
  OutputSink& out = run_.out;
  const std::int32_t withdrawn = -static_cast<std::int32_t>(b.net);
  ShowFound(b);
  out.Write(b.held);
  if (b.outcome == Booking::Outcome::Kept) return ReportKept(b.name, b.kept_by);
  if (b.outcome == Booking::Outcome::NotFound) return ReportNotFound(b.name, b.amount);
  if (b.outcome == Booking::Outcome::Closed) return ReportClosed(b);

  const std::string refunding = " mins. Refunding " + Decimal(b.refund);
  if (b.outcome == Booking::Outcome::Sysop) {
    out.Write(" SYSOP Record ignored.");
    if (b.refund > 0) {
      out.Write(std::string(kLineEnd) + "= NOTE:  Time OnToday only " + Decimal(b.before_time) + refunding +
                " mins. to Account.");
    }
    out.Write(kLineEnd);
    return;
  }

  const std::int16_t time_today = b.user->TimeOnToday();
  if (b.amount != 0) out.Write(", TimeToday " + Decimal(time_today) + " mins.");
  if (b.amount == 0 && b.matched) out.Write(" <=- Withdrawal Ignored.");
  if (options.IgnoreAll) out.Write(" All Withdrawals Ignored.");
  const std::string was_or_only = b.amount != 0 ? "was " : "only ";
  if (b.refund > 0) {
    out.Write(std::string(kLineEnd) + "= NOTE:  Time OnToday " + was_or_only + Decimal(b.before_time) + refunding +
              " mins. to Account.");
  }
  if (!options.LogFile.empty()) {
    if (auto log = OpenLogForAppend(run_, LogVariant::Reporting)) {
      const std::string head = "+ " + ZivaraStamp(run_.clock) + " BNK  ";
      const std::string time_text = " mins. TimeToday " + Decimal(time_today) + ".";
      if (b.amount > 0) log->WriteLine(head + b.name + ", Who Deposited " + Decimal(b.net) + time_text);
      if (b.amount < 0 || (b.amount == 0 && b.refund > 0)) {
        log->WriteLine(head + b.name + ", Who Withdrew " + Decimal(withdrawn) + time_text);
      }
      if (b.refund > 0)
        log->WriteLine(head + "NOTE: Time OnToday " + was_or_only + Decimal(b.before_time) + refunding + " mins.");
      log->Close();
    }
  }
  out.Write(kLineEnd);
}

void AccountHandler::ReportKept(const std::string& name, const NodeFile& active) {
  const std::string node = ", online on node " + NodeDigits(active.node);
  const std::string kept = ", kept for the next run.";
  run_.out.Write(node + kept);
  if (!run_.options.LogFile.empty()) {
    if (auto log = OpenLogForAppend(run_, LogVariant::Reporting)) {
      // The log names the host's file too: one that a crash left behind
      // shows since when it holds the node's last caller back.
      log->WriteLine("+ " + ZivaraStamp(run_.clock) + " BNK  " + name + node + " (" + FileAndStamp(active) + ")" +
                     kept);
      log->Close();
    }
  }
  run_.out.Write(kLineEnd);
}

void AccountHandler::ReportClosed(const Booking& b) {
  const std::string why = " made on " + DayToDateText(b.closed.made) + ", but the host has begun " +
                          DayToDateText(b.closed.begun) + ": not booked.";
  run_.out.Write("," + why);
  if (!run_.options.LogFile.empty()) {
    if (auto log = OpenLogForAppend(run_, LogVariant::Reporting)) {
      const std::string what = b.net > 0 ? ", Who Deposited " + Decimal(b.net)
                                         : ", Who Withdrew " + Decimal(-static_cast<std::int32_t>(b.net));
      log->WriteLine("+ " + ZivaraStamp(run_.clock) + " BNK  " + b.name + what + " mins." + why);
      log->Close();
    }
  }
  run_.out.Write(kLineEnd);
}

void AccountHandler::ReportNotFound(const std::string& name, std::int16_t amount) {
  const std::string where = "' in `" + ProperCase(run_.options.UserFile) + "'.";
  // The carriage return puts the report over the "= Found" text on a console.
  run_.out.Write(std::string(1, kBell) + "\r! " + ZivaraStamp(run_.clock) + " Can't find `" + name + where + "\n\r");
  if (run_.options.LogFile.empty()) return;
  if (auto log = OpenLogForAppend(run_, LogVariant::Quiet)) {
    log->WriteLine("! " + ZivaraStamp(run_.clock) + " BNK  Can't find `" + name + where +
                   (amount > 0 ? " (Time +" : " (Time ") + Decimal(amount) + ").");
    log->Close();
  }
}

}  // namespace

void ReportOversizedUserRecord(ZivaraContext& run) {
  run.out.Write(Line("! " + ZivaraStamp(run.clock) + " BANK MANAGER Record size too large!"));
  if (!run.options.LogFile.empty()) {
    if (auto log = OpenLogForAppend(run, LogVariant::Quiet)) {
      log->WriteLine("! " + ZivaraStamp(run.clock) + " BNK  Record size too large, greater than 5100!");
      log->WriteLine("");
      log->Close();
    }
  }
  throw ProgramExit(0);
}

void DetermineUserRecordSize(ZivaraContext& run, int user_handle) {
  UserRecord buffer;
  run.UserRecordSize = kUserRecordBaseSize;
  ReadResult read = ReadUserRecordAt(run, user_handle, buffer, 0);
  // The door's rule: a size byte above 9 in a whole first record gives the
  // size; anything else is 180 bytes, so every record holds the time fields.
  const std::size_t size = DoorRecordSize(buffer.RecordSizeUnits(), read == ReadResult::Complete);
  if (size != run.UserRecordSize) {
    if (size > UserRecord::capacity()) ReportOversizedUserRecord(run);
    run.UserRecordSize = size;
    read = ReadUserRecordAt(run, user_handle, buffer, 0);
  }
  // A user file without one whole record, or one that is no whole number of
  // records (cut inside a later one, or its size byte wrong), cannot be
  // searched: a holder in a record cut or misplaced would not be found and
  // the day's minutes dropped. The transactions wait in the bank data file
  // for a run on a sound one.
  const SysResult<std::int64_t> bytes = FileSize(user_handle);
  if (read == ReadResult::Short || (bytes && *bytes % static_cast<std::int64_t>(run.UserRecordSize) != 0)) {
    run.out.Write(Line("! " + ZivaraStamp(run.clock) + " Error........"));
    throw ProgramExit(1);
  }
  if (run.UserRecordSize != kUserRecordBaseSize) {
    run.out.Write(Line("+ " + ZivaraStamp(run.clock) + " NOTE: User Record size = " +
                       Decimal(static_cast<std::int64_t>(run.UserRecordSize)) + " bytes."));
  }
}

// Reads the holder's record afresh into the buffer; Stale when the record
// there no longer belongs to the account.
UserFileSearch::Lookup UserFileSearch::Locate(const BankRecord& account, UserRecord& buffer, std::int64_t& offset) {
  index_.Add(account);
  if (index_.HasWaitingKeys()) {
    index_.Scan(handle_, run_.UserRecordSize);
    if (index_.ReadError() != 0) ReportReadFailure(run_, run_.options.UserFile, index_.ReadError());
  }
  const auto record = index_.Find(account);
  if (!record) return Lookup::NotFound;
  offset = *record * static_cast<std::int64_t>(run_.UserRecordSize);
  const ReadResult read = ReadUserRecordAt(run_, handle_, buffer, offset);
  return read == ReadResult::Short || !UserRecordMatches(buffer.data(), account) ? Lookup::Stale : Lookup::Found;
}

CallerSearch UserFileSearch::FindCaller(const BankRecord& account, UserRecord& buffer) {
  std::int64_t offset = 0;
  Lookup lookup = Locate(account, buffer, offset);
  if (lookup == Lookup::Stale) {
    // Someone else changed the user file since it was read: look for this
    // holder once more from the first record.
    index_.Forget(account);
    lookup = Locate(account, buffer, offset);
  }
  if (lookup != Lookup::Found) return {};
  return {true, offset};
}

bool ApplyBankTransactions(ZivaraContext& outer, BankFile& bank, int user_handle, const OnlineCallers& online) {
  HeldScreen screen(outer.out);
  ZivaraContext run{screen, outer.clock, outer.options, outer.UserRecordSize, outer.errors};
  UserFileSearch search(run, user_handle);
  IgnoreList ignore(
      run.options.IgnoreFile, [&run](int error) { ReportReadFailure(run, run.options.IgnoreFile, error); },
      [&run](int error) {
        TellSysop(run, "the ignore list " + OpenFailureReport(run.options.IgnoreFile, error) +
                           ": no withdrawal is ignored by it");
      });
  AccountHandler handler(run, screen, search, ignore, bank, user_handle, online);
  // The run holds the bank data file to itself: its records are read in
  // one go, so that one read of the user file finds all their holders, and
  // no other program changes them before they are booked. The pass starts
  // at account 1: the header record is never an account, whatever its
  // bytes at the day's net hold, and is left as it is (an empty file has
  // not even that).
  const std::int32_t first_account = std::min<std::int32_t>(1, bank.RecordCount());
  const std::vector<BankRecord> records = bank.ReadRecordsFrom(first_account);
  for (const BankRecord& account : records) {
    if (account.TodayNet() != 0) search.Expect(account);
  }
  bool anything_to_report = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].TodayNet() == 0) continue;
    anything_to_report = true;
    handler.Handle(records[i], first_account + static_cast<std::int32_t>(i));
  }
  handler.Finish();
  outer.options = run.options;  // a log that failed is not tried again
  return anything_to_report;
}

}  // namespace horasafe::zivara
