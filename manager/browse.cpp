// The bank manager's browser: one account at a time, with next, previous,
// list, find, jump, sort, edit and quit.
#include <cctype>
#include <vector>

#include "manager/bank_manager.hpp"
#include "util/text.hpp"

namespace horasafe {

// The manager's waits: a key from either end within the limits; with no
// caller on the line, only while the local keyboard can still give one.
WaitEnd BankManager::AwaitKey(const WaitLimits& limits) {
  return m_.terminal.WaitForAcceptedKey(AnyKey(), limits.UntilKeysEnd());
}

char BankManager::SingleKey() {
  return AwaitKey(WaitLimits::CarrierOnly()) == WaitEnd::Answered ? m_.terminal.Key[0] : '\0';
}

char BankManager::MenuKey() { return AwaitKey(WaitLimits::KeyOnly()) == WaitEnd::Answered ? m_.terminal.Key[0] : 'Q'; }

bool BankManager::ReadLine() {
  return m_.terminal.ReadLine(WaitLimits::CarrierOnly().UntilKeysEnd()) == WaitEnd::Answered;
}

void BankManager::ShowLine(const BankRecord& record, std::int32_t number, std::string_view end) {
  Out(" " + C(7) + FormatAccountLine(record, number, search_text_, m_.screen) + std::string(end));
}

void BankManager::Run() {
  Enter();
  for (;;) {
    ShowCurrent();
    Command command = Command::Ignored;
    while (command == Command::Ignored) {
      const char key = m_.purge_mode ? 'E' : MenuKey();  // the purge run edits at once
      command = Perform(key);
    }
    if (command == Command::Quit) return;
    if (m_.purge_mode) {
      // The purge is done: the deletion follows without a question.
      if (marked_by_age_) DeleteMarkedAccounts();
      return;
    }
    // At the end of the file the browser wraps to account 1, or, in a file
    // of the header record alone, to the header: there is no account 1.
    if (m_.bank.Position() == Count()) m_.bank.Seek(Count() > 1 ? 1 : 0);
  }
}

void BankManager::Enter() {
  entry_record_ = m_.bank.Position() - 1;
  page_length_ = m_.screen_height - 2;
  if (m_.purge_mode) {
    Out("\n\n\r");
  } else {
    Out("\n\n\r" + C(6) + " Checking Data File");
    const std::vector<BankRecord> records = m_.bank.ReadRecordsFrom(0);
    for (std::size_t i = 0; i < records.size(); ++i) {
      hidden_count_ += records[i].Hidden();
      if (i > 0) NoteMark(records[i]);  // marks of earlier runs, as they are now
    }
    Out(", Finished." + m_.screen.Beep() + "\r");
  }
  m_.bank.Seek(m_.account_is_new && entry_record_ == Count() - 1 ? 0 : entry_record_);
}

void BankManager::ShowCurrent() {
  m_.bank.Read(current_);
  if (m_.purge_mode) return;
  ShowLine(current_, CurrentNumber(), "\n\n\r");
  Out(C(6) + " L" + C(4) + ")ist, " + C(6) + "N" + C(4) + ")ext, " + C(6) + "P" + C(4) + ")revious, " + C(6) + "F" +
      C(4) + ")ind, ");
  Out(C(6) + "J" + C(4) + ")ump, " + C(6) + "S" + C(4) + ")ort, " + C(6) + "E" + C(4) + ")dit, " + C(6) + "Q" + C(4) +
      ")uit " + C(2) + "? " + C(1));
  if (m_.terminal.CarrierDetect()) m_.terminal.DrainInput(false);
}

BankManager::Command BankManager::Perform(char key) {
  switch (UpperChar(key)) {
    case kEnter:
    case 'N':
    case '+': Next(key); return Command::Done;
    case 'P':
    case '-': Previous(key); return Command::Done;
    case 'L':
      if (Count() <= 1) return Command::Ignored;
      List(key);
      return Command::Done;
    case 'F':
      if (Count() <= 1) return Command::Ignored;
      Find(key);
      return Command::Done;
    case 'J':
      if (Count() <= 1) return Command::Ignored;
      Jump(key);
      return Command::Done;
    case 'S':
      if (Count() <= 2) return Command::Ignored;
      SortCommand();
      return Command::Done;
    case 'E': EditAccount(key); return Command::Done;
    case 'Q': Exit(key); return Command::Quit;
    default: return Command::Ignored;
  }
}

void BankManager::Next(char key) {
  if (Count() == 1) m_.bank.Seek(0);
  Out(key == kEnter ? std::string(1, key) : std::string(1, key) + "\r");
}

void BankManager::Previous(char key) {
  Out(std::string(1, key) + "\r");
  const std::int32_t current = CurrentNumber();
  m_.bank.Seek(current == 0 ? Count() - 1 : current - 1);
}

// After each line shown: the More prompt once a page is full; in non-stop
// mode a key typed stops the flow, and the prompt comes at once.
// In non-stop mode a key typed stops the flow, and the More prompt comes at once.
void BankManager::LookForStopKey() {
  if (!non_stop_) return;
  m_.terminal.GetKey();
  if (m_.terminal.Key.empty()) return;
  non_stop_ = false;
  lines_on_page_ = 99;
}

BankManager::Page BankManager::Paged() {
  ++lines_on_page_;
  LookForStopKey();
  if (non_stop_ || lines_on_page_ <= page_length_) return Page::Go;
  lines_on_page_ = 1;
  Out("\n" + C(4) + " More [Y,n,=] " + C(2) + "? " + C(1));
  const char key = SingleKey();
  Page page = Page::Go;
  switch (UpperChar(key)) {
    case 'Y': Out(std::string(1, key)); break;
    case 'N':
      Out(std::string(1, key));
      page = Page::Stop;
      break;
    case '=':
      Out("=" + C(5) + " Press any Key to Stop.");
      non_stop_ = true;
      break;
    case kEnter: Out("Y"); break;
    default: break;
  }
  Out("\n\n\r");
  return page;
}

void BankManager::List(char key) {
  Terminal& terminal = m_.terminal;
  const bool any_marked = marked_count_ > 0;
  char filter = 'A';
  if (hidden_count_ > 0 || any_marked) {
    std::string menu = std::string(1, key) + "\n\n\r";
    if (hidden_count_ > 0) menu += C(6) + " H" + C(4) + ")idden, ";
    if (any_marked) menu += C(6) + " M" + C(4) + ")arked, ";
    Out(menu + C(6) + " A" + C(4) + ")ll " + C(2) + "? " + C(1));
    key = SingleKey();
    filter = UpperChar(key);
    if ((filter == 'M' && !any_marked) || (filter == 'H' && hidden_count_ == 0)) filter = 'A';
  }
  Out(std::string(1, key) + "\n\n\r");
  lines_on_page_ = 1;
  non_stop_ = false;
  const std::int32_t count = Count();
  const std::int32_t current = CurrentNumber();
  const std::int32_t accounts = count - 1;
  // Every account after the current one, wrapping to account 1, but for the
  // current one itself (unless it is the header record).
  const std::int32_t to_examine = current == 0 ? accounts : accounts - 1;
  const std::vector<BankRecord> records = m_.bank.ReadRecordsFrom(1);
  std::int32_t number = current;
  for (std::int32_t examined = 0; examined < to_examine; ++examined) {
    number = number >= count - 1 ? 1 : number + 1;
    const BankRecord& record = records[static_cast<std::size_t>(number - 1)];
    m_.bank.Seek(number + 1);  // one past the record examined
    const bool passes = filter == 'M' ? record.Marked() != 0 : filter == 'H' ? record.Hidden() != 0 : true;
    if (passes) {
      ShowLine(record, number, "\n\r");
      if (Paged() == Page::Stop) {
        m_.bank.Seek(number);  // the main loop shows the last record read
        return;
      }
    } else {
      LookForStopKey();
    }
    if (terminal.CarrierGone()) return;
  }
  Out("\n\r");
}

// The search line: "+" as its first key repeats the remembered search at once.
std::string BankManager::ReadSearchLine() {
  Terminal& terminal = m_.terminal;
  terminal.InputLine.clear();
  terminal.LineDone = false;
  for (bool first = true;; first = false) {
    const WaitEnd end = AwaitKey(WaitLimits::CarrierOnly());
    if (end != WaitEnd::Answered) {
      // The carrier is gone (what was typed is the line), or no key can come.
      if (end == WaitEnd::NoMoreKeys) terminal.InputLine.clear();
      break;
    }
    if (first && !search_text_.empty() && terminal.Key == "+") {
      Out("+");
      return "+";
    }
    terminal.LineEditStep();
    if (terminal.LineDone) break;
  }
  return terminal.InputLine;
}

void BankManager::Find(char key) {
  const std::int32_t current = CurrentNumber();
  Out(std::string(1, key) + "\n\n\r");
  if (!search_text_.empty()) Out(C(4) + " (" + C(6) + " +" + C(4) + " ) = " + C(6) + "A" + C(4) + ")gain, ");
  Out(C(4) + " Search for text : " + C(6));
  const std::string line = ReadSearchLine();
  if (line.empty()) {
    search_text_.clear();
    m_.bank.Seek(current);
    Out("\n\r");
    return;
  }
  if (line != "+" || search_text_.empty()) search_text_ = UpperCase(line);
  lines_on_page_ = 1;
  non_stop_ = false;
  int found = 0;
  bool stopped = false;
  bool carrier_gone = false;
  const std::int32_t count = Count();
  const std::int32_t first = current == 0 ? 1 : current;
  const std::vector<BankRecord> records = m_.bank.ReadRecordsFrom(1);
  for (std::int32_t n = 0, number = first; n < count - 1; ++n, number = number >= count - 1 ? 1 : number + 1) {
    const BankRecord& record = records[static_cast<std::size_t>(number - 1)];
    const bool matches = UpperCase(record.Name()).find(search_text_) != std::string::npos ||
                         UpperCase(record.LastVisit()).find(search_text_) != std::string::npos ||
                         Decimal(record.Balance()).find(search_text_) != std::string::npos;
    if (!matches) continue;
    if (found == 0) Out("\n\n\r");
    ShowLine(record, number, "\n\r");
    ++found;
    if (Paged() == Page::Stop) {
      stopped = true;
      break;
    }
    if (m_.terminal.CarrierGone()) {
      carrier_gone = true;
      break;
    }
  }
  m_.bank.Seek(first);
  if (found == 0 && !carrier_gone) {
    Out(C(2) + "  <- Can't find it." + C(1) + "\n");
    search_text_.clear();  // so the next search offers no A)gain
  }
  if (!stopped) Out("\n\r");
  if (found > 0) {
    Out(C(5) + " Found " + C(6) + Decimal(found) + C(5) + " occurrence" + (found > 1 ? "s" : "") + " of `" + C(3) +
        Printable(search_text_) + C(5) + "'." + "\n\n\r" + C(1));
  }
}

void BankManager::Jump(char key) {
  Out(std::string(1, key) + "\n\n\r");
  const std::int32_t current = CurrentNumber();
  m_.bank.Seek(current);
  const std::int32_t last = Count() - 1;
  Out(C(4) + " Jump to where, Accounts # [" + C(7) + "0 - " + Decimal(last) + C(4) + "] " + C(2) + "? " + C(1));
  ReadLine();
  Out("\n\n\r");
  const std::optional<std::int64_t> n = ParseInteger(m_.terminal.InputLine);
  if (n && *n >= 0 && *n <= last) m_.bank.Seek(static_cast<std::int32_t>(*n));
}

void BankManager::Exit(char key) {
  Out(std::string(1, key) + "\r");
  m_.bank.ReadRecord(m_.account_is_new && entry_record_ == Count() - 1 ? 0 : entry_record_, current_);
  if (marked_count_ > 0) DeleteMarkedAccounts();
}

}  // namespace horasafe
