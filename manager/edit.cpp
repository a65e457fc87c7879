// The edit menu of the bank manager: every change is written to the bank
// data file at once, in place.
#include <algorithm>
#include <cctype>

#include "manager/bank_manager.hpp"
#include "util/date_arith.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// A limit in its column: "Unlimited" for 0, centred in ten places, then
// (for the daily limit) blanks to 21 characters.
std::string LimitText(std::int16_t limit, bool pad_behind) {
  const std::string text = limit == 0 ? "Unlimited" : Decimal(limit);
  const std::size_t front = text.size() < 10 ? (10 - text.size()) / 2 : 0;
  const std::string centred = std::string(front, ' ') + text;
  return pad_behind ? PadRight(centred, 21) : centred;
}

// The fields of an account, by where they lie in the record.
struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field kFields[] = {
    {BankRecord::kNameOffset, kNameWidth}, {BankRecord::kLastVisitOffset, kLastVisitWidth},
    {BankRecord::kBalanceOffset, 2},       {BankRecord::kTodayNetOffset, 2},
    {BankRecord::kActivityOffset, 1},      {BankRecord::kPrivLevelOffset, 2},
    {BankRecord::kHiddenOffset, 1},        {BankRecord::kMarkedOffset, 1},
};

// The sysop's edit of an account: the record as it was read and as the
// sysop left it. Beside the record as it is now these are three records of
// one type, so the two of the edit go by name and cannot change places.
struct SysopEdit {
  const BankRecord& before;
  const BankRecord& edited;
};

// The record `now` with every field the sysop changed (where `edited`
// differs from `before`) taken from `edited`; the others stay as they are
// now, so a deposit made on a line meanwhile is kept.
BankRecord WithEdits(const BankRecord& now, const SysopEdit& edit) {
  BankRecord result = now;
  for (const Field& f : kFields) {
    const std::uint8_t* edited = edit.edited.data() + f.offset;
    if (std::equal(edited, edited + f.width, edit.before.data() + f.offset)) continue;
    std::copy(edited, edited + f.width, result.data() + f.offset);
  }
  return result;
}

}  // namespace

void BankManager::ReadCurrent(std::int32_t n) {
  m_.bank.ReadRecord(n, current_);
  as_read_ = current_;
}

// An edit is written under the exclusive lock onto the account as it is
// in the file then, which another program may have changed or moved since
// it was read.
void BankManager::WriteCurrent() {
  BankFile& bank = m_.bank;
  std::int32_t n = bank.Position();
  {
    const BankLock lock = bank.Lock(LockKind::Exclusive);
    BankRecord now;
    if (!FindEdited(n, now)) {
      // The account is gone (a purge elsewhere): there is nothing to edit.
      current_ = as_read_;
      bank.Seek(std::min(n, bank.RecordCount() - 1));
      return;
    }
    current_ = WithEdits(now, {.before = as_read_, .edited = current_});
    bank.WriteRecord(n, current_);
  }
  if (n != 0) NoteMark(current_);
  as_read_ = current_;
  bank.Seek(n);
}

// The account being edited as it is now: at its record, or where a sort
// elsewhere has moved it (found by its name as it was read).
bool BankManager::FindEdited(std::int32_t& n, BankRecord& now) {
  BankFile& bank = m_.bank;
  if (n == 0 && bank.RecordCount() > 0) {
    bank.ReadRecord(0, now);
    return true;
  }
  return bank.FindAccountAgain(n, as_read_.NameView(), now);
}

void BankManager::EditAccount(char key) {
  if (!m_.purge_mode) {
    Out(std::string(1, key) + "\r");
    const std::int32_t n = CurrentNumber();
    ReadCurrent(n);
    m_.bank.Seek(n);
    Out(C(6) + " N" + C(4) + ")ame, " + C(6) + "D" + C(4) + ")ate, " + C(6) + "B" + C(4) + ")alance, ");
    Out(C(6) + "H" + C(4) + ")ide, " + C(6) + "M" + C(4) + ")ark, " + C(6) + "P" + C(4) + ")urge, ");
    Out(C(6) + "A" + C(4) + ")dd, " + C(6) + "L" + C(4) + ")imits, " + C(6) + "Q" + C(4) + ")uit " + C(2) + "? " +
        C(1));
    if (m_.terminal.CarrierDetect()) m_.terminal.DrainInput(false);
  } else {
    // The purge run goes straight to the mark-by-age, on the record shown first.
    m_.bank.Seek(CurrentNumber());
  }
  for (;;) {
    char command = 'P';
    if (!m_.purge_mode) {
      m_.terminal.InputLine.clear();
      command = MenuKey();
    }
    if (EditCommand(command) == Command::Done) return;
  }
}

BankManager::Command BankManager::EditCommand(char key) {
  const bool on_account = m_.bank.Position() != 0;
  switch (UpperChar(key)) {
    case 'Q': Out(std::string(1, key) + "\r"); return Command::Done;
    case kEnter: Out("\r"); return Command::Done;
    case 'P': MarkOlderThan(key); return Command::Done;
    case 'L': Limits(key); return Command::Done;
    case 'A': Add(key); return Command::Done;
    case 'B': return Balance(key);
    case 'H':
      if (!on_account) return Command::Ignored;
      Hide(key);
      return Command::Done;
    case 'M': return on_account ? Mark(key) : Command::Ignored;
    case 'N': return on_account ? Rename(key) : Command::Ignored;
    case 'D': return on_account ? Date(key) : Command::Ignored;
    default: return Command::Ignored;
  }
}

void BankManager::Limits(char key) {
  Out(std::string(1, key) + "\r");
  Out(C(7) + "\n\n\r" + "  Privilege         Maximum Daily        Bank  Account ");
  Out("\n\r  Level              Online Time         Maximum Limit" + C(1));
  Out("\n\r -----------        -------------        -------------");
  const auto row = [this](std::size_t i) {
    Out("\n\r  " + C(6) + PadRight(ProperCase(m_.levels.LevelNames[i]), 20));
    Out(C(4) + LimitText(m_.levels.DailyLimit[i], true));
    Out(C(5) + LimitText(m_.levels.AccountLimit[i], false));
  };
  if (m_.bank.Position() == 0) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(kLevelCount); ++i) {
      if (ProperCase(m_.levels.LevelNames[i]) != "Null") row(i);
    }
  } else if (const int level = LevelTable::IndexOf(current_.PrivLevel()); level >= 0) {
    row(static_cast<std::size_t>(level));
  }
  Out("\n\n\r");
}

void BankManager::Add(char key) {
  current_ = BankRecord();
  current_.SetName("Edit This New Account");
  current_.SetLastVisit(m_.timing.DateTimeText());
  current_.SetBalance(m_.settings.NewAccount);
  current_.SetPrivLevel(2);
  std::int32_t number = 0;
  {
    const BankLock lock = m_.bank.Lock(LockKind::Exclusive);
    number = m_.bank.Append(current_);
  }
  as_read_ = current_;
  m_.bank.Seek(number);
  Out(std::string(1, key) + "\n\n\r");
}

void BankManager::Hide(char key) {
  Out(std::string(1, key));
  if (current_.Hidden() == 1) {
    hidden_count_ = std::max(hidden_count_ - 1, 0);
  } else {
    ++hidden_count_;
  }
  current_.SetHidden(current_.Hidden() == 1 ? 0 : 1);
  // A hidden account cannot stay marked for deletion.
  if (current_.Hidden() == 1 && current_.Marked() == 1) {
    current_.SetMarked(0);
    MarkedInThisRun(m_.bank.Position(), false);
  }
  WriteCurrent();
  Out("\r");
}

BankManager::Command BankManager::Mark(char key) {
  Out(std::string(1, key));
  if (current_.Hidden() != 0) {
    Out("\n\n\r" + C(5) + " Un " + C(6) + "H" + C(4) + ")ide" + C(5) + " if you wish to " + C(6) + "M" + C(4) + ")ark" +
        C(5) + " for deletion." + "\n\n\r");
    return Command::Done;
  }
  const bool marking = current_.Marked() == 0;
  current_.SetMarked(marking ? 1 : 0);
  MarkedInThisRun(m_.bank.Position(), marking);
  WriteCurrent();
  Out("\r");
  return Command::Done;
}

// A line typed after the prompt: a line ended with Enter finishes the edit
// command whatever follows; one cut off by a lost carrier does not.
BankManager::Command BankManager::PromptLine(char key, const std::string& prompt) {
  Out(std::string(1, key) + "\n\n\r" + C(5) + prompt + C(7));
  if (!ReadLine()) return Command::Ignored;
  Out("\r");
  return Command::Done;
}

BankManager::Command BankManager::Rename(char key) {
  const Command result = PromptLine(key, " New User Name : ");
  const std::string line = m_.terminal.InputLine;
  if (line.empty()) return result;
  current_.SetName(Cut(line, kNameWidth - 1));  // stored as typed
  WriteCurrent();
  Out("\n\n\r");
  return Command::Done;
}

// A date typed as day, month and two-digit year, or shortened; the time of
// day is never changed.
BankManager::Command BankManager::Date(char key) {
  const Command result = PromptLine(key, " Last Visit to Bank : ");
  const std::string line = m_.terminal.InputLine;
  if (line.empty()) return result;
  const std::string stored = current_.LastVisit();
  const std::size_t blank = line.find(' ');
  std::string day_part = blank == std::string::npos ? line : line.substr(0, blank);
  std::string rest = blank == std::string::npos ? From(stored, 3) : line.substr(blank + 1);
  const std::optional<std::int64_t> day = ParseInteger(day_part);
  if (!day) return result;
  if (day_part.size() == 1 && *day < 10) day_part.insert(day_part.begin(), '0');

  bool legal = true;
  std::string text;
  if (rest.empty() || rest[0] == ' ') {
    text = day_part;
    if (blank != std::string::npos) text += ' ' + ProperCase(rest);
  } else {
    const int month = MonthNumber(Cut(rest, 3));
    if (month == 0) legal = false;
    const std::size_t year_at = rest.find(' ');
    rest = year_at == std::string::npos ? Cut(rest, 3) : Cut(rest, 3) + rest.substr(year_at, 3);
    text = ProperCase(day_part + " " + rest);
    const auto completed = [&stored](const std::string& t) { return t + From(stored, t.size()); };
    if (month == 2 && *day > 29) legal = false;
    // 29 February only in a year that has it: otherwise it is the day of 1 March.
    if (month == 2 && *day == 29 &&
        DateTextToDay(completed(text)) == DateTextToDay(completed("01 Mar" + From(text, 6)))) {
      legal = false;
    }
    if ((month == 4 || month == 6 || month == 9 || month == 11) && *day > 30) legal = false;
  }
  if (*day > 31 || *day < 1) legal = false;
  if (!legal) {
    Out(C(6) + m_.screen.Beep() + " ILLEGAL date !  =>");
  } else {
    const std::string start = Cut(ProperCase(text), 10);
    current_.SetLastVisit(start + From(stored, start.size()));
    WriteCurrent();
  }
  Out("\n\n\r");
  return result;
}

BankManager::Command BankManager::Balance(char key) {
  const bool on_header = m_.bank.Position() == 0;
  const Command result = PromptLine(key, on_header ? " Total Bank Transfers : " : " New Account Balance : ");
  const std::string line = m_.terminal.InputLine;
  const std::optional<std::int64_t> number = line.size() < 5 ? ParseInteger(line) : std::nullopt;
  if (line.empty() || !number || *number < 0) return result;
  std::int64_t balance = *number;
  const std::int16_t limit = m_.levels.AccountLimitOf(current_.PrivLevel());
  if (limit != 0 && balance > limit) {
    Out("\n\n\r" + m_.screen.Beep() + C(3) + " Maximum Balance for this user is " + C(5) + Decimal(limit) + C(3) +
        " minutes.");
    balance = limit;
  }
  current_.SetBalance(static_cast<std::int16_t>(balance));
  WriteCurrent();
  Out("\n\n\r");
  return Command::Done;
}

}  // namespace horasafe
