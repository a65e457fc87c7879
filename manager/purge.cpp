// Marking accounts by age, and the deletion pass that drops every marked
// account by rewriting the bank data file through "Bankfile.Tmp".
#include <algorithm>

#include "manager/bank_manager.hpp"
#include "util/date_arith.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The deletion pass shows its lines in pieces of about this size.
constexpr std::size_t kShownPiece = 32 * 1024;

}  // namespace

void BankManager::MarkedInThisRun(std::int32_t number, bool marked) {
  const auto index = static_cast<std::size_t>(number);
  if (index >= marked_in_run_.size()) marked_in_run_.resize(index + 1);
  if (marked_in_run_[index] == marked) return;
  marked_in_run_[index] = marked;
  marked_count_ += marked ? 1 : -1;
}

void BankManager::ForgetMarks() {
  marked_in_run_.clear();
  marked_count_ = 0;
  marks_seen_.clear();
}

// What the run saw of an account's mark for deletion. The purge run marks
// and deletes under one lock, so nobody can call between: it keeps nothing.
void BankManager::NoteMark(const BankRecord& record) {
  if (m_.purge_mode) return;
  if (record.Marked() != 0) {
    marks_seen_.insert_or_assign(std::string(record.NameView()), std::string(record.LastVisitView()));
  } else if (const auto seen = marks_seen_.find(record.NameView()); seen != marks_seen_.end()) {
    marks_seen_.erase(seen);
  }
}

bool BankManager::HolderCameBack(const BankRecord& record) const {
  if (marks_seen_.empty()) return false;
  const auto seen = marks_seen_.find(record.NameView());
  return seen != marks_seen_.end() && seen->second != record.LastVisitView();
}

void BankManager::MarkOlderThan(char key) {
  marked_by_age_ = false;
  std::string days_text = m_.purge_days;
  if (!m_.purge_mode) {
    Out(std::string(1, key) + "\n\n\r" + C(5) + " Mark accounts older than how many days ? " + C(7));
    ReadLine();
    days_text = m_.terminal.InputLine;
  }
  const std::int64_t days = days_text.size() < 5 ? ParseInteger(days_text).value_or(0) : 0;
  // Old accounts that are marked when the pass is over, by it or before.
  bool old_marked = false;
  std::string cut_off;
  if (days > 0) {
    if (!m_.purge_mode) Out("\n\n\r");
    const std::int64_t today = DateTextToDay(m_.timing.DateTimeText());
    cut_off = DayToDateText(today - days);
    Out(C(4) + " O.K., Looking for Dates prior to  " + C(6) + cut_off + C(4) + "\n\n\r");
    // No other program writes between the reading and the writing back.
    const BankLock lock = m_.bank.Lock(LockKind::Exclusive);
    std::vector<BankRecord> records = m_.bank.ReadRecordsFrom(1);
    // The records that change, written back together afterwards.
    std::size_t first_changed = records.size();
    std::size_t last_changed = 0;
    const auto changed = [&first_changed, &last_changed](std::size_t i) {
      first_changed = std::min(first_changed, i);
      last_changed = std::max(last_changed, i);
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::int32_t number = static_cast<std::int32_t>(i) + 1;
      BankRecord& record = records[i];
      // A last visit that is no date is day -1: older than any limit.
      const std::int64_t age = today - DateTextToDay(record.LastVisitView());
      if (age <= days) {
        if (record.Marked() != 0) {
          record.SetMarked(0);
          MarkedInThisRun(number, false);
          changed(i);
          NoteMark(record);
        }
        continue;
      }
      if (record.Hidden() == 0 && record.Marked() == 0) {
        record.SetMarked(1);
        MarkedInThisRun(number, true);
        marked_by_age_ = true;
        changed(i);
      }
      NoteMark(record);
      old_marked = old_marked || record.Marked() != 0;
      if (!m_.purge_mode) ShowLine(record, number, "\n\r");
    }
    if (m_.purge_mode && old_marked) {
      // The deletion pass follows at once and rewrites the file from these
      // records: the marks need not be written in place first.
      purge_records_ = std::move(records);
    } else if (first_changed <= last_changed) {
      // Without a deletion to follow, the marks taken off young accounts
      // are written in place like the new ones.
      m_.bank.WriteRecords(static_cast<std::int32_t>(first_changed) + 1, &records[first_changed],
                           last_changed - first_changed + 1);
    }
    m_.bank.Seek(m_.bank.RecordCount());
  }
  // The purge run deletes every old account that is marked, also those an
  // earlier run marked and this one found marked already.
  if (m_.purge_mode) marked_by_age_ = old_marked;
  if (!m_.purge_mode && marked_by_age_) Out(std::string(1, key) + "\n\n");
  if (!marked_by_age_) {
    Out(m_.purge_mode ? "\r" + C(7) + " Nothing to do..."
                      : "\r" + C(3) + " Nothing to do..." + std::string(35, ' ') + "\n\n");
  }
  if (marked_by_age_ && m_.purge_mode) {
    m_.log.WriteLogLine('+', "BNK  Deleting account(s) prior to " + cut_off + ".  " + Decimal(days) + " days.");
  }
  Out("\r");
  m_.terminal.Key.clear();
}

void BankManager::DeleteMarkedAccounts() {
  char answer = 'Y';
  if (!m_.purge_mode) {
    Out("\n\n\r" + C(4) + " Delete all Marked Bank Accounts [" + C(5) + "y" + C(4) + "," + C(6) + "N" + C(4) + "] " +
        C(2) + "? " + C(1));
    const char key = SingleKey();
    Out((key == '\0' ? std::string() : std::string(1, key)) + "\n\n\r");
    answer = static_cast<char>(key == 'y' ? 'Y' : key);
  }
  BankFile& bank = m_.bank;
  if (answer != 'Y') {
    // Every mark in the file goes, also those of earlier runs.
    Out(C(5) + " Removing Markers. ");
    const BankLock lock = bank.Lock(LockKind::Exclusive);
    const std::vector<BankRecord> records = bank.ReadRecordsFrom(0);
    for (std::size_t i = 0; i < records.size(); ++i) {
      current_ = records[i];
      if (current_.Marked() == 0) continue;
      current_.SetMarked(0);
      bank.WriteRecord(static_cast<std::int32_t>(i), current_);
    }
    ForgetMarks();
    return;
  }
  Out(C(2) + (m_.purge_mode ? " Deleting Inactive Bank Accounts. " : " Deleting Marked Bank Accounts. ") + "\n\n\r");
  const Settings& s = m_.settings;
  // The deletion pass holds the file from its reading to the new file in
  // place (the purge run, from its mark-by-age on).
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  BankRewrite rewrite = bank.BeginRewrite("Bankfile.Tmp");
  const std::vector<BankRecord> records = m_.purge_mode ? std::move(purge_records_) : bank.ReadRecordsFrom(1);
  // The lines of the dropped accounts go to the screen in large pieces.
  std::string shown;
  shown.reserve(kShownPiece + 256);
  const std::string marked_tail = C(3) + " <" + C(2) + "*" + C(3) + ">" + "\n\r";
  const std::string kept_tail = C(3) + " kept: its holder came back" + "\n\r";
  const std::string deleted_by = " - deleted - ";
  const std::string manager = ProperCase(s.ManagerName);
  // " Account # n     Name...  last visit  balance" and the tail, built in
  // place; the name and the last visit as Printable shows them.
  const auto show = [&](std::size_t i, const BankRecord& record, const std::string& balance, const std::string& tail) {
    const std::string name = Printable(record.NameView());
    const std::string number = Decimal(static_cast<std::int64_t>(i) + 1);
    shown += C(5);
    shown += " Account # ";
    shown += number;
    shown.append(number.size() < 6 ? 6 - number.size() : 0, ' ');
    shown += name;
    shown.append(name.size() < 32 ? 32 - name.size() : 0, ' ');
    shown += Printable(record.LastVisitView());
    shown += "  ";
    shown.append(balance.size() < 5 ? 5 - balance.size() : 0, ' ');
    shown += balance;
    shown += tail;
    if (shown.size() >= kShownPiece) {
      Out(shown);
      shown.clear();
    }
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const BankRecord& record = records[i];
    // Only the marks in the file as it is now count, and a door takes the
    // mark off when the holder calls. An account whose last visit changed
    // since this run saw it marked is kept, unmarked, all the same: its
    // holder came back while the sysop decided.
    if (HolderCameBack(record)) {
      BankRecord kept = record;
      kept.SetMarked(0);
      rewrite.Append(kept);
      show(i, record, Decimal(record.Balance()), kept_tail);
      continue;
    }
    if (record.Marked() == 0) {
      rewrite.Append(record);
      continue;
    }
    const std::string_view name = record.NameView();
    const std::string_view visit = record.LastVisitView();
    const std::string balance = Decimal(record.Balance());
    show(i, record, balance, marked_tail);
    if (name.size() == s.ManagerName.size() && UpperCase(name) == s.ManagerName) manager_account_deleted_ = true;
    if (!m_.log.enabled()) continue;
    const std::string minutes = ", (" + balance + " Min.)";
    if (m_.purge_mode) {
      m_.log.WriteLogLine('!', "BNK  - " + Cut(visit, 9) + " - " + std::string(name) + minutes);
    } else {
      m_.log.WriteLogLine('!', "BNK  " + manager + deleted_by + std::string(name) + minutes);
    }
  }
  // The record buffer holds the last record the pass read.
  if (!records.empty()) current_ = records.back();
  Out(shown);
  rewrite.Commit();
  ForgetMarks();
  Out("\n" + C(4) + " Finished.");
}

}  // namespace horasafe
