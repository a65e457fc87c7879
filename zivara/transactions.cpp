#include "zivara/transactions.hpp"

#include "platform/file_handle.hpp"

#include <algorithm>
#include <string>

#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe::zivara {

namespace {

std::string Line(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

// The changes to one account and the screen and log lines about it. The
// holder's user record and then the account (with TodayNet cleared) are
// written before any line about the booking is shown or logged: a report
// that fails afterwards ends the run with the minutes booked exactly once.
class AccountHandler {
 public:
  AccountHandler(ZivaraContext& run, UserFileSearch& search, IgnoreList& ignore, BankFile& bank, int user_handle,
                 const OnlineCallers& online)
      : run_(run), search_(search), ignore_(ignore), bank_(bank), user_handle_(user_handle), online_(online) {}

  // Handles the account that stands as record `index` of the bank data file.
  void Handle(BankRecord& account, std::int32_t index);

 private:
  void ReportNotFound(const std::string& name, std::int16_t amount);
  void ReportKept(const std::string& name, int node);

  ZivaraContext& run_;
  UserFileSearch& search_;
  IgnoreList& ignore_;
  BankFile& bank_;
  int user_handle_;
  const OnlineCallers& online_;
  UserRecord buffer_;
};

void AccountHandler::Handle(BankRecord& account, std::int32_t index) {
  const ZivaraOptions& options = run_.options;
  OutputSink& out = run_.out;
  const std::int16_t net = account.TodayNet();
  const std::int32_t withdrawn = -static_cast<std::int32_t>(net);
  std::int16_t amount = net;
  account.SetTodayNet(0);
  // The holder's name as the screen and the log show it; the account is
  // matched on its stored bytes.
  const std::string name = Printable(account.Name());
  CallerSearch holder;
  bool matched = false;

  if (amount < 0) {
    out.Write("= Found `" + name + "' who withdrew " + Decimal(withdrawn) + " mins.");
  } else {
    out.Write("= Found `" + name + "' who deposited " + Decimal(net) + " mins.");
  }
  if (const auto node = online_.NodeOf(account)) {
    // The host writes the caller's record over the user file at logoff:
    // neither file is touched, and the account keeps its TodayNet.
    ReportKept(name, *node);
    return;
  }

  if (amount < 0) {
    if (options.UseIgnoreList) {
      matched = ignore_.IsOnIgnoreList(account);
      if (matched) amount = 0;
    }
    if (options.IgnoreAll) amount = 0;
    if (amount != 0 || options.Refund) holder = search_.FindCaller(account, buffer_);
  } else {
    holder = search_.FindCaller(account, buffer_);
  }

  if (!holder.Found && amount != 0) {
    // The transaction is dropped: the account keeps no TodayNet.
    bank_.WriteRecord(index, account);
    ReportNotFound(name, amount);
    return;
  }

  // Minutes withdrawn beyond the caller's time online today go back to the
  // account.
  std::int16_t refund = 0;
  std::int16_t before = 0;
  if (options.Refund && holder.Found) {
    before = buffer_.TimeOnToday();
    const std::int32_t left = static_cast<std::int32_t>(before) + net;
    if (left < 0) {
      // Minute sums stop at 32767 rather than wrap into negative minutes.
      refund = static_cast<std::int16_t>(std::min<std::int32_t>(-left, INT16_MAX));
      account.SetBalance(SaturatingAdd16(account.Balance(), refund));
    }
  }
  const std::string refunding = " mins. Refunding " + Decimal(refund);

  if (holder.Found && holder.Offset == 0) {
    // The first user record is the sysop's: it is never changed.
    bank_.WriteRecord(index, account);
    out.Write(" SYSOP Record ignored.");
    if (refund > 0) {
      out.Write(std::string(kLineEnd) + "= NOTE:  Time OnToday only " + Decimal(before) + refunding +
                " mins. to Account.");
    }
    out.Write(kLineEnd);
    return;
  }

  if (amount != 0) {
    // Never below 0, and a deposit stops at 32767 rather than wrap.
    std::int16_t time_on = SaturatingAdd16(buffer_.TimeOnToday(), amount);
    if (time_on < 0) time_on = 0;
    buffer_.SetTimeOnToday(time_on);
    WriteUserRecordAt(run_, user_handle_, buffer_, holder.Offset);
  }
  bank_.WriteRecord(index, account);

  if (amount != 0) out.Write(", TimeToday " + Decimal(buffer_.TimeOnToday()) + " mins.");
  if (amount == 0 && matched) out.Write(" <=- Withdrawal Ignored.");
  if (options.IgnoreAll) out.Write(" All Withdrawals Ignored.");
  const std::string was_or_only = amount != 0 ? "was " : "only ";
  if (refund > 0) {
    out.Write(std::string(kLineEnd) + "= NOTE:  Time OnToday " + was_or_only + Decimal(before) + refunding +
              " mins. to Account.");
  }
  if (!options.LogFile.empty()) {
    if (auto log = OpenLogForAppend(run_, LogVariant::Reporting)) {
      const std::string head = "+ " + ZivaraStamp(run_.clock) + " BNK  ";
      const std::string time_today = " mins. TimeToday " + Decimal(buffer_.TimeOnToday()) + ".";
      if (amount > 0) log->WriteLine(head + name + ", Who Deposited " + Decimal(net) + time_today);
      if (amount < 0 || (amount == 0 && refund > 0)) {
        log->WriteLine(head + name + ", Who Withdrew " + Decimal(withdrawn) + time_today);
      }
      if (refund > 0)
        log->WriteLine(head + "NOTE: Time OnToday " + was_or_only + Decimal(before) + refunding + " mins.");
      log->Close();
    }
  }
  out.Write(kLineEnd);
}

void AccountHandler::ReportKept(const std::string& name, int node) {
  const std::string kept = ", online on node " + NodeDigits(node) + ", kept for the next run.";
  run_.out.Write(kept);
  if (!run_.options.LogFile.empty()) {
    if (auto log = OpenLogForAppend(run_, LogVariant::Reporting)) {
      log->WriteLine("+ " + ZivaraStamp(run_.clock) + " BNK  " + name + kept);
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
  const std::int64_t bytes = FileSize(user_handle);
  if (read == ReadResult::Short || (bytes >= 0 && bytes % static_cast<std::int64_t>(run.UserRecordSize) != 0)) {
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

bool ApplyBankTransactions(ZivaraContext& run, BankFile& bank, int user_handle, const OnlineCallers& online) {
  UserFileSearch search(run, user_handle);
  IgnoreList ignore(run.options.IgnoreFile,
                    [&run](int error) { ReportReadFailure(run, run.options.IgnoreFile, error); });
  AccountHandler handler(run, search, ignore, bank, user_handle, online);
  bool anything_to_report = false;
  // The records are read in one go, so that one read of the user file finds
  // all their holders; records added meanwhile are read after them.
  for (std::int32_t first = 0;;) {
    const std::vector<BankRecord> records = bank.ReadRecordsFrom(first);
    if (records.empty()) return anything_to_report;
    for (const BankRecord& account : records) {
      if (account.TodayNet() != 0) search.Expect(account);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].TodayNet() == 0) continue;
      // The account is handled as it stands in the file now, so that a
      // door that wrote it since the block was read loses nothing.
      const std::int32_t index = first + static_cast<std::int32_t>(i);
      if (index >= bank.RecordCount()) break;
      BankRecord account;
      bank.ReadRecord(index, account);
      if (account.TodayNet() == 0) continue;
      anything_to_report = true;
      handler.Handle(account, index);
    }
    first += static_cast<std::int32_t>(records.size());
  }
}

}  // namespace horasafe::zivara
