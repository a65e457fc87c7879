// Marking accounts by age, and the deletion pass that drops every marked
// account by rewriting the bank data file through "Bankfile.Tmp".
#include <algorithm>
#include <charconv>

#include "manager/bank_manager.hpp"
#include "util/date_arith.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The deletion pass shows its lines in pieces of about this size.
constexpr std::size_t kShownPiece = std::size_t{32} * 1024;

// What the line of an account shows of it.
struct ShownAccount {
  std::string_view name;
  std::string_view visit;
  std::int16_t balance;
};

// The digits of the number; the end of them.
char* Digits(std::int64_t n, char* out, char* end) { return std::to_chars(out, end, n).ptr; }

// The line of an account the deletion pass drops, or keeps since its holder
// came back: the head (the colour and " Account # "), the account number
// padded with blanks to 6 columns, the name as Printable shows it padded to
// 32, the last visit as Printable shows it, two blanks, the balance
// right-aligned in 5 columns and the tail, added to the end of `shown` in
// one piece.
void AppendAccountLine(std::string& shown, std::string_view head, std::int32_t number, const ShownAccount& account,
                       std::string_view tail) {
  char number_digits[16];
  const std::size_t number_size =
      static_cast<std::size_t>(Digits(number, number_digits, number_digits + sizeof number_digits) - number_digits);
  char balance_digits[8];
  const std::size_t balance_size = static_cast<std::size_t>(
      Digits(account.balance, balance_digits, balance_digits + sizeof balance_digits) - balance_digits);
  const std::size_t number_width = std::max<std::size_t>(number_size, 6);
  const std::size_t name_width = std::max<std::size_t>(account.name.size(), 32);
  const std::size_t balance_width = std::max<std::size_t>(balance_size, 5);
  const std::size_t at = shown.size();
  // Blanks first: whatever is not written over them is padding.
  shown.resize(at + head.size() + number_width + name_width + account.visit.size() + 2 + balance_width + tail.size(),
               ' ');
  char* out = shown.data() + at;
  out = std::copy(head.begin(), head.end(), out);
  std::copy(number_digits, number_digits + number_size, out);
  out += number_width;
  CopyPrintable(account.name, out);
  out = CopyPrintable(account.visit, out + name_width) + 2;
  out = std::copy(balance_digits, balance_digits + balance_size, out + balance_width - balance_size);
  std::copy(tail.begin(), tail.end(), out);
}

// The mark of an account once a mark-by-age has been over it, young or old.
std::uint8_t MarkOf(const BankRecord& record, bool old) {
  if (!old) return 0;
  return record.Hidden() == 0 && record.Marked() == 0 ? 1 : record.Marked();
}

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

bool BankManager::IsOld(const BankRecord& record, const AgeLimit& limit) {
  // A last visit that is no date is day -1: older than any limit.
  return limit.today - visit_days_.DayOf(record.LastVisitView()) > limit.days;
}

std::uint8_t BankManager::MarkByAge(const BankRecord& record, const AgeLimit& limit) {
  return MarkOf(record, IsOld(record, limit));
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
    const AgeLimit limit{DateTextToDay(m_.timing.DateTimeText()), days};
    cut_off = DayToDateText(limit.today - days);
    Out(C(4) + " O.K., Looking for Dates prior to  " + C(6) + cut_off + C(4) + "\n\n\r");
    // No other program writes between the reading and the writing back.
    const BankLock lock = m_.bank.Lock(LockKind::Exclusive);
    if (m_.purge_mode) {
      purge_limit_ = limit;
      old_marked = PurgeFindsOldAccount();
    } else {
      old_marked = MarkInPlace(limit);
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

bool BankManager::MarkInPlace(const AgeLimit& limit) {
  bool old_marked = false;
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
    const bool old = IsOld(record, limit);
    const std::uint8_t mark = MarkOf(record, old);
    const bool changes = mark != record.Marked();
    if (changes) {
      record.SetMarked(mark);
      MarkedInThisRun(number, mark != 0);
      marked_by_age_ = marked_by_age_ || mark != 0;
      changed(i);
    }
    // A young account is noted only when it lost its mark.
    if (!old) {
      if (changes) NoteMark(record);
      continue;
    }
    NoteMark(record);
    old_marked = old_marked || record.Marked() != 0;
    ShowLine(record, number, "\n\r");
  }
  // A file of the header record alone has no account to change.
  if (first_changed < records.size()) {
    m_.bank.WriteRecords(static_cast<std::int32_t>(first_changed) + 1, &records[first_changed],
                         last_changed - first_changed + 1);
  }
  return old_marked;
}

// The purge run's mark-by-age reads the accounts up to the first one it
// leaves marked: the deletion pass follows at once and rewrites the file,
// marking and dropping as it goes, so no mark need be written in place
// first. The run counts no marks either, as it asks no question about them.
// Without such an account the marks of the young accounts go, in place.
bool BankManager::PurgeFindsOldAccount() {
  bool found = false;
  std::int32_t first_marked = 0;  // the first and last young account that is marked
  std::int32_t last_marked = 0;
  m_.bank.ReadRecordsInBlocks(1, [&](std::int32_t first, const std::vector<BankRecord>& records) {
    for (std::size_t r = 0; r < records.size(); ++r) {
      const BankRecord& record = records[r];
      if (MarkByAge(record, purge_limit_) != 0) {
        found = true;
        return false;
      }
      if (record.Marked() == 0) continue;
      last_marked = first + static_cast<std::int32_t>(r);
      if (first_marked == 0) first_marked = last_marked;
    }
    return true;
  });
  if (!found && first_marked > 0) UnmarkInPlace(first_marked, last_marked);
  return found;
}

// Every mark from record `first` to record `last` goes, written back in
// large blocks; the file holds no old account that is marked.
void BankManager::UnmarkInPlace(std::int32_t first, std::int32_t last) {
  std::vector<BankRecord> block;
  m_.bank.ReadRecordsInBlocks(first, [&](std::int32_t at, const std::vector<BankRecord>& records) {
    const std::size_t wanted = static_cast<std::size_t>(last - at) + 1;
    block.assign(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, records.size())));
    for (BankRecord& record : block) record.SetMarked(0);
    m_.bank.WriteRecords(at, block.data(), block.size());
    return block.size() < wanted;  // on while records up to `last` remain
  });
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
  // The deletion pass holds the file from its reading to the new file in
  // place (the purge run, from its mark-by-age on).
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  BankRewrite rewrite = bank.BeginRewrite("Bankfile.Tmp");
  // The lines of the dropped accounts go to the screen in large pieces.
  std::string shown;
  shown.reserve(kShownPiece + 256);
  const std::string head = C(5) + " Account # ";
  const std::string marked_tail = C(3) + " <" + C(2) + "*" + C(3) + ">" + "\n\r";
  const std::string kept_tail = C(3) + " kept: its holder came back" + "\n\r";
  const std::string deleted_by = " - deleted - ";
  const std::string manager = ProperCase(m_.manager_name);
  const auto show = [&](std::int32_t number, std::string_view name, std::string_view visit, std::int16_t balance,
                        const std::string& tail) {
    AppendAccountLine(shown, head, number, {name, visit, balance}, tail);
    if (shown.size() >= kShownPiece) {
      Out(shown);
      shown.clear();
    }
  };
  // One account as the pass meets it: kept in the new file or dropped.
  const auto pass = [&](std::int32_t number, const BankRecord& record) {
    // Only the marks in the file as it is now count, and a door takes the
    // mark off when the holder calls. An account whose last visit changed
    // since this run saw it marked is kept, unmarked, all the same: its
    // holder came back while the sysop decided.
    if (HolderCameBack(record)) {
      BankRecord kept = record;
      kept.SetMarked(0);
      rewrite.Append(kept);
      show(number, record.NameView(), record.LastVisitView(), record.Balance(), kept_tail);
      return;
    }
    if (record.Marked() == 0) {
      rewrite.Append(record);
      return;
    }
    const std::string_view name = record.NameView();
    const std::string_view visit = record.LastVisitView();
    show(number, name, visit, record.Balance(), marked_tail);
    if (name.size() == m_.manager_name.size() && UpperCase(name) == m_.manager_name) manager_account_deleted_ = true;
    if (!m_.log.enabled()) return;
    const std::string minutes = ", (" + Decimal(record.Balance()) + " Min.)";
    if (m_.purge_mode) {
      m_.log.WriteLogLine('!', "BNK  - " + Cut(visit, 9) + " - " + std::string(name) + minutes);
    } else {
      m_.log.WriteLogLine('!', "BNK  " + manager + deleted_by + std::string(name) + minutes);
    }
  };
  // The file is read a block at a time and the new one written as it goes;
  // the purge run marks each account by age on the way, as its mark-by-age
  // decided.
  bank.ReadRecordsInBlocks(1, [&](std::int32_t first, const std::vector<BankRecord>& records) {
    BankRecord marked;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const BankRecord* record = &records[r];
      if (m_.purge_mode) {
        const std::uint8_t mark = MarkByAge(*record, purge_limit_);
        if (mark != record->Marked()) {
          marked = *record;
          marked.SetMarked(mark);
          record = &marked;
        }
      }
      pass(first + static_cast<std::int32_t>(r), *record);
      // The record buffer holds the last record the pass read.
      if (r + 1 == records.size()) current_ = *record;
    }
    return true;
  });
  Out(shown);
  rewrite.Commit();
  ForgetMarks();
  Out("\n" + C(4) + " Finished.");
}

}  // namespace horasafe
