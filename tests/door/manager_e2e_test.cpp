// The sysop's bank manager end to end: build/HoraSafe started at the DOS
// prompt as the manager run (/E), the purge run (/D#) and the sort run
// (/S<key>), in a scratch folder with a bank data file built byte by byte and
// a terminal as the sysop's keyboard and screen; and E from the door's menu
// for a caller named in a MANAGER line. Every byte of the records that the
// manager does not read holds a pattern of the record's own, so that a
// record kept, moved or rewritten can be recognised whole.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe {
namespace {

// A rewrite's temporary file (its stem and six random characters) left in
// the folder.
bool HoldsFileStartingWith(const testing::ScratchDir& dir, const std::string& stem) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind(stem, 0) == 0) return true;
  }
  return false;
}

using testing::Answer;
using testing::BankRecordBytes;
using testing::BuildDir;
using testing::Caller;
using testing::CallerScript;
using testing::CallResult;
using testing::HasLine;
using testing::HeaderBytes;
using testing::IsDateTimeText;
using testing::kActivityAt;
using testing::kBalanceAt;
using testing::kBankFile;
using testing::kLastVisitAt;
using testing::kLog;
using testing::kNameAt;
using testing::kPrivLevelAt;
using testing::kRecord;
using testing::kUserFile;
using testing::LastVisitOf;
using testing::LogLines;
using testing::Plain;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::PtyPair;
using testing::Put16;
using testing::RecordOf;
using testing::RunProgram;
using testing::ScratchDir;
using testing::Seat;
using testing::SessionCall;
using testing::WithoutLocalReports;

constexpr std::size_t kHiddenAt = 62;
constexpr std::size_t kMarkedAt = 63;

// ---------------------------------------------------------------------------
// Accounts, dates and the texts the sysop reads

// One record as a test lays it out. The bytes after the name's NUL and after
// the last visit's NUL, the day's net minutes and the low bits of the
// activity byte are the record's own pattern.
struct Holder {
  std::string name;
  std::string visit;
  int balance = 30;
  int kind = 0;  // the last kind of movement: 0 deposit, 1 withdrawal, 2 ByteBank, 3 transfer
  int priv = 2;
  int hidden = 0;
  int marked = 0;
};

std::string RecordBytes(const Holder& h, std::size_t seed) {
  std::string r(kRecord, '\0');
  for (std::size_t i = 0; i < kRecord; ++i) r[i] = static_cast<char>((seed * 67 + i * 3) % 251 + 1);
  r.replace(kNameAt, h.name.size(), h.name);
  r[kNameAt + h.name.size()] = '\0';
  r.replace(kLastVisitAt, h.visit.size(), h.visit);
  r[kLastVisitAt + h.visit.size()] = '\0';
  r = Put16(r, kBalanceAt, h.balance);
  r[kActivityAt] = static_cast<char>((static_cast<unsigned char>(r[kActivityAt]) & 0x3F) | (h.kind << 6));
  r = Put16(r, kPrivLevelAt, h.priv);
  r[kHiddenAt] = static_cast<char>(h.hidden);
  r[kMarkedAt] = static_cast<char>(h.marked);
  return r;
}

// The bank data file: the header record and the accounts, record k built
// with pattern k.
struct Bank {
  Holder header{"HoraSafe v2.14", "01 Dec 26 10:00:00", 7, 0, 0};
  std::vector<Holder> accounts;

  std::string Record(std::size_t k) const { return RecordBytes(k == 0 ? header : accounts[k - 1], k); }
  std::string Bytes() const {
    std::string bytes;
    for (std::size_t k = 0; k <= accounts.size(); ++k) bytes += Record(k);
    return bytes;
  }
  // The file after a rewrite: the header and the records of these numbers.
  std::string Keeping(const std::vector<std::size_t>& numbers) const {
    std::string bytes = Record(0);
    for (const std::size_t n : numbers) bytes += Record(n);
    return bytes;
  }
};

std::string WithByte(std::string record, std::size_t at, int value) {
  record[at] = static_cast<char>(value);
  return record;
}

// A text field as every writer but the door's own copy leaves it: cleared,
// then the text from its start.
std::string WithText(std::string record, std::size_t at, std::size_t width, const std::string& text) {
  std::string field = text;
  field.resize(width, '\0');
  return record.replace(at, width, field);
}

// The day `days` before today at 10:20:30, as the door writes a last visit.
std::string DaysAgo(int days) { return testing::DaysAgoAt(days, 10, 20, 30); }

// The day `days` before today as the mark-by-age names it: "5 Mar 1993".
std::string CutOff(int days) {
  std::tm t = testing::LocalNow();
  t.tm_mday -= days;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  std::mktime(&t);
  char month[8];
  std::strftime(month, sizeof month, "%b", &t);
  return std::to_string(t.tm_mday) + " " + month + " " + std::to_string(t.tm_year + 1900);
}

std::string PadTo(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string Right(long value, std::size_t width) {
  const std::string text = std::to_string(value);
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The browser's account line as it reads without its colours.
std::string LineOf(std::size_t number, const Holder& h) {
  static const char* const kMarkers[] = {"+ ", "- ", "b ", "t "};
  return "Account #" + Right(static_cast<long>(number), 4) + (h.hidden != 0 ? ". * " : ".   ") +
         PadTo(h.name.substr(0, 30), 30) + (number == 0 ? "  " : kMarkers[h.kind]) + h.visit + "  " +
         Right(h.balance, 5) + (h.marked != 0 ? " <*>" : "");
}

// The line of an account that the deletion pass drops.
std::string DroppedLine(std::size_t number, const Holder& h) {
  return " Account # " + PadTo(std::to_string(number), 6) + PadTo(h.name, 32) + h.visit + "  " + Right(h.balance, 5) +
         " <*>\n";
}

const std::string kMenu = " L)ist, N)ext, P)revious, F)ind, J)ump, S)ort, E)dit, Q)uit ? ";
const std::string kEditMenu = " N)ame, D)ate, B)alance, H)ide, M)ark, P)urge, A)dd, L)imits, Q)uit ? ";
const std::string kOpening =
    " +------. HoraSafe v2.14 .------. Local Bank Manager .------+\n\n Checking Data File, Finished.\a";
const std::string kClosing = "\n\n +------. HoraSafe v2.14 .------. <now> .------+\n";
const std::string kQuestion = "\n\n Delete all Marked Bank Accounts [y,N] ? ";

// The main loop showing a record: its line, then the menu.
std::string Shown(const std::string& line) { return " " + line + "\n\n" + kMenu; }

// The clock in the closing title line, which changes from run to run.
std::string WithoutClock(const std::string& screen) {
  static const std::regex kClock(R"(\.------\. \d\d [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \.------\+)");
  return std::regex_replace(screen, kClock, ".------. <now> .------+");
}

// The sysop's answers: at the main menu, at the edit menu, at any prompt.
Answer AtMenu(std::string keys) { return {"E)dit, Q)uit ? ", std::move(keys)}; }
Answer AtEdit(std::string keys) { return {"L)imits, Q)uit ? ", std::move(keys)}; }
Answer At(std::string prompt, std::string keys) { return {std::move(prompt), std::move(keys)}; }

// ---------------------------------------------------------------------------
// The runs at the DOS prompt

class ManagerAtTheConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  }

  void Store(const Bank& b) {
    bank = b;
    dir.Write(kBankFile, b.Bytes());
  }
  std::string Stored() const { return dir.Read(kBankFile); }

  // Runs the program with the terminal as its keyboard and screen; the
  // sysop types each answer once its prompt is on the screen. Returns what
  // the sysop read, without colours and without the local report of a
  // missing configuration file; `raw` keeps the bytes as written.
  std::string Run(const std::vector<std::string>& args, const std::vector<Answer>& answers, int exit_code = 0) {
    PtyPair pty;
    CallerScript sysop(answers, pty.master(), std::chrono::milliseconds(0));
    ProgramRun run;
    run.path = BuildDir() + "/HoraSafe";
    run.args = args;
    run.cwd = dir.path().string();
    run.env = {"HORASAFE_COM1=none"};
    run.stdin_path = pty.slave_name();
    run.stdout_path = pty.slave_name();
    run.watched = {{pty.master(), [&sysop](std::string_view b) { sysop.Seen(b); }}};
    run.timeout = std::chrono::seconds(10);
    const ProgramResult r = RunProgram(run);
    raw = sysop.screen();
    const std::string screen = WithoutLocalReports(Plain(raw), true);
    EXPECT_FALSE(r.timed_out) << "the program did not end\n" << screen;
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    EXPECT_EQ(sysop.answered(), answers.size()) << "a prompt never came\n" << screen;
    return WithoutClock(screen);
  }
  std::string Manager(const std::vector<Answer>& answers) { return Run({"/E"}, answers); }

  ScratchDir dir;
  Bank bank;
  std::string raw;
};

// The suites of the runs at the DOS prompt.
using ManagerBrowse = ManagerAtTheConsole;
using ManagerEdit = ManagerAtTheConsole;
using ManagerMarking = ManagerAtTheConsole;
using ManagerPurgeRun = ManagerAtTheConsole;
using ManagerSortRun = ManagerAtTheConsole;

// Four accounts with the four activity markers, one hidden and one marked;
// a name longer than the column.
Bank FourKinds() {
  Bank b;
  b.accounts = {{"Ann Smith", DaysAgo(1), 30, 0},
                {"Bob Jones", DaysAgo(40), 20, 1, 2, 1},
                {"Cy Brown", DaysAgo(50), -5, 2, 2, 0, 1},
                {"Dorothea Montgomery-Fitzwilliams", DaysAgo(2), 1234, 3}};
  return b;
}

// ---------------------------------------------------------------------------
// Browsing

// The header record comes first as account 0 with a blank marker. N)ext,
// Enter and + go on, wrapping from the last account to account 1 and never
// to the header; P)revious and - go back, from the header to the last
// account.
TEST_F(ManagerBrowse, BrowsesFromTheHeaderRecordAndWrapsAroundTheAccounts) {
  Store(FourKinds());
  const std::vector<std::string> keys = {"N", "N", "N", "N", "N", "P", "P", "+", "-", "\r", "Q"};
  std::vector<Answer> answers;
  answers.reserve(keys.size());
  for (const std::string& k : keys) answers.push_back(AtMenu(k));
  const std::string screen = Manager(answers);

  const auto& a = bank.accounts;
  // The columns: number in four, ".   " or ". * ", the name in 30, the
  // marker, the last visit, the balance in five, the deletion mark.
  const std::string lines[] = {
      "Account #   0.   HoraSafe v2.14                  " + bank.header.visit + "      7",
      "Account #   1.   Ann Smith                     + " + a[0].visit + "     30",
      "Account #   2. * Bob Jones                     - " + a[1].visit + "     20",
      "Account #   3.   Cy Brown                      b " + a[2].visit + "     -5 <*>",
      "Account #   4.   Dorothea Montgomery-Fitzwilliat " + a[3].visit + "   1234",
  };
  const int shown_after[] = {1, 2, 3, 4, 1, 0, 4, 1, 0, 1};
  std::string expected = kOpening + Shown(lines[0]);
  for (std::size_t i = 0; i < std::size(shown_after); ++i) {
    expected += (keys[i] == "\r" ? "" : keys[i]) + Shown(lines[shown_after[i]]);
  }
  EXPECT_EQ(screen, expected + "Q" + kClosing);
  EXPECT_EQ(Stored(), bank.Bytes());
}

// With only the header record, N)ext shows it again and P)revious too; L)ist,
// F)ind, J)ump and S)ort are ignored without a word.
TEST_F(ManagerBrowse, AFileOfOnlyTheHeaderRecordShowsItAgainAndAgain) {
  Store(Bank{});
  const std::string screen = Manager({AtMenu("LFJSN"), AtMenu("P"), AtMenu("Q")});
  const std::string header = LineOf(0, bank.header);
  EXPECT_EQ(screen, kOpening + Shown(header) + "N" + Shown(header) + "P" + Shown(header) + "Q" + kClosing);
  EXPECT_EQ(Stored(), bank.Bytes());
}

// The edit menu's P)urge on a file of only the header record has nothing to
// mark; the browser then shows the header again (there is no account 1 to
// wrap to) and the file is left as it was.
TEST_F(ManagerBrowse, APurgeOnAFileOfOnlyTheHeaderRecordShowsTheHeaderAgain) {
  Store(Bank{});
  const std::string screen = Manager({AtMenu("E"), AtEdit("P"), At("how many days ? ", "30\r"), AtMenu("Q")});
  const std::string header = LineOf(0, bank.header);
  const std::size_t nothing = screen.find(" Nothing to do...");
  ASSERT_NE(nothing, std::string::npos) << screen;
  EXPECT_NE(screen.find(Shown(header), nothing), std::string::npos) << screen;
  EXPECT_EQ(Stored(), bank.Bytes());
}

// S)ort is offered from three records on; with one account it is ignored.
TEST_F(ManagerBrowse, SortNeedsTwoAccounts) {
  Bank b;
  b.accounts = {{"Zed Young", DaysAgo(1)}};
  Store(b);
  EXPECT_EQ(Manager({AtMenu("SN"), AtMenu("Q")}),
            kOpening + Shown(LineOf(0, b.header)) + "N" + Shown(LineOf(1, b.accounts[0])) + "Q" + kClosing);

  b.accounts.push_back({"Al Old", DaysAgo(2)});
  Store(b);
  // Enter at the sort question sorts nothing; the header record is shown.
  EXPECT_EQ(Manager({AtMenu("S"), At("A)mount  ? ", "\r"), AtMenu("Q")}),
            kOpening + Shown(LineOf(0, b.header)) + "\n\n Sort Bank Accounts by  N)ame, D)ate, A)mount  ? " +
                Shown(LineOf(0, b.header)) + "Q" + kClosing);
  EXPECT_EQ(Stored(), b.Bytes());
}

// ---------------------------------------------------------------------------
// L)ist

Bank Numbered(int count) {
  Bank b;
  for (int i = 1; i <= count; ++i) {
    b.accounts.push_back({"Holder " + std::string(i < 10 ? "0" : "") + std::to_string(i), DaysAgo(i % 7), i});
  }
  return b;
}

// The filter menu comes only when there are hidden accounts or accounts
// marked in this run; a mark an earlier run left does not bring it. The
// list starts after the current account, wraps to account 1 and leaves out
// the current one and the header; the main loop then shows the account
// after the last one examined.
TEST_F(ManagerBrowse, ListsTheOtherAccountsWithTheHiddenAndMarkedFilter) {
  Bank b = Numbered(4);
  b.accounts[1].marked = 1;  // by an earlier run
  Store(b);
  const std::string screen = Manager({AtMenu("L"), AtMenu("L"),
                                      // Account 1 shown; on to 3, mark it in this run.
                                      AtMenu("N"), AtMenu("N"), AtMenu("E"), AtEdit("M"),
                                      // The filter menu: marked accounts only.
                                      AtMenu("L"), At("A)ll ? ", "m"),
                                      // Hide account 4: now H)idden is offered too.
                                      AtMenu("N"), AtMenu("E"), AtEdit("H"), AtMenu("L"), At("A)ll ? ", "h"),
                                      AtMenu("L"), At("A)ll ? ", "x"), AtMenu("Q"), At("[y,N] ? ", "n")});
  const auto line = [&b](std::size_t n) { return LineOf(n, b.accounts[n - 1]); };
  const auto listed = [&line](std::size_t n) { return " " + line(n) + "\n"; };
  std::string expected = kOpening + Shown(LineOf(0, b.header));
  // From the header: every account, no filter menu.
  expected += "L\n\n" + listed(1) + listed(2) + listed(3) + listed(4) + "\n" + Shown(line(1));
  // From account 1: 2, 3 and 4; the one after the last is account 1 again.
  expected += "L\n\n" + listed(2) + listed(3) + listed(4) + "\n" + Shown(line(1));
  expected += "N" + Shown(line(2)) + "N" + Shown(line(3)) + "E" + kEditMenu;
  b.accounts[2].marked = 1;
  expected += "M" + Shown(line(3));
  // Marked: account 2 (marked before) but not the current account 3.
  expected += "L\n\n M)arked,  A)ll ? m\n\n" + listed(2) + "\n" + Shown(line(3));
  expected += "N" + Shown(line(4)) + "E" + kEditMenu;
  b.accounts[3].hidden = 1;
  expected += "H" + Shown(line(4));
  expected += "L\n\n H)idden,  M)arked,  A)ll ? h\n\n\n" + Shown(line(4));
  // Any other key lists all of them.
  expected += "L\n\n H)idden,  M)arked,  A)ll ? x\n\n" + listed(1) + listed(2) + listed(3) + "\n" + Shown(line(4));
  expected += "Q" + kQuestion + "n\n\n Removing Markers. " + kClosing;
  EXPECT_EQ(screen, expected);
  // Every mark is gone, also the earlier run's; the hidden account stays hidden.
  EXPECT_EQ(Stored(), bank.Keeping({1}) + WithByte(bank.Record(2), kMarkedAt, 0) + bank.Record(3) +
                          WithByte(bank.Record(4), kHiddenAt, 1));
}

// 22 lines a page on the manager's 24-line screen, then the More prompt: Y
// or Enter goes on (Enter shown as Y), another key goes on silently, N stops
// on the last account shown, = goes on without stopping again.
struct PagingCase {
  const char* what;
  std::vector<std::string> answers;  // one for each More prompt
  std::vector<std::string> shown;    // what each answer shows
  std::size_t listed;                // the accounts listed
  std::size_t next;                  // the account the main loop shows next
};

TEST_F(ManagerBrowse, ListPagesTwentyTwoLinesAtATime) {
  const PagingCase cases[] = {
      {"Y twice", {"Y", "y"}, {"Y", "y"}, 50, 1},
      {"Enter, then another key", {"\r", "x"}, {"Y", ""}, 50, 1},
      {"N stops", {"n"}, {"n"}, 22, 22},
      {"= lists the rest without stopping", {"="}, {"= Press any Key to Stop."}, 50, 1},
  };
  const Bank b = Numbered(50);
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Store(b);
    std::vector<Answer> answers = {AtMenu("L")};
    for (const std::string& a : c.answers) answers.push_back(At("More [Y,n,=] ? ", a));
    answers.push_back(AtMenu("Q"));
    const std::string screen = Manager(answers);

    std::string expected = kOpening + Shown(LineOf(0, b.header)) + "L\n\n";
    for (std::size_t n = 1; n <= c.listed; ++n) {
      expected += std::string(" ") + LineOf(n, b.accounts[n - 1]) + "\n";
      if (n % 22 == 0 && n / 22 <= c.shown.size()) expected += "\n More [Y,n,=] ? " + c.shown[n / 22 - 1] + "\n\n";
    }
    if (c.listed == 50) expected += "\n";
    expected += Shown(LineOf(c.next, b.accounts[c.next - 1])) + "Q" + kClosing;
    EXPECT_EQ(screen, expected);
  }
}

// ---------------------------------------------------------------------------
// F)ind and J)ump

// A search typed in lower case finds names in any case, and the balance;
// the match and the found message show it in upper case. "+" repeats the
// remembered search; a search that finds nothing forgets it, and so does an
// empty answer, after which "+" is searched for as it is.
TEST_F(ManagerBrowse, FindsTextInNamesAndBalancesAndRemembersIt) {
  Bank b;
  b.accounts = {{"Ann Smith", DaysAgo(1), 30},
                {"bob smithers", DaysAgo(2), 20},
                {"Cy Jones", DaysAgo(3), 4321},
                {"Di Adams", DaysAgo(4), 10}};
  Store(b);
  const std::string prompt = "Search for text : ";
  const std::string screen =
      Manager({AtMenu("F"), At(prompt, "smith\r"), AtMenu("F"), At(prompt, "+"), AtMenu("N"), AtMenu("F"),
               At(prompt, "432\r"), AtMenu("F"), At(prompt, "zzz\r"), AtMenu("F"), At(prompt, "+\r"), AtMenu("F"),
               At(prompt, "jones\r"), AtMenu("F"), At(prompt, "\r"), AtMenu("F"), At(prompt, "\r"), AtMenu("Q")});
  const auto line = [&b](std::size_t n) { return LineOf(n, b.accounts[n - 1]); };
  // The remembered search text in upper case where it stands in the name,
  // in the lists and in the account the main loop shows.
  const auto marked_up = [&b](std::size_t n, const std::string& shown_name) {
    Holder h = b.accounts[n - 1];
    h.name = shown_name;
    return LineOf(n, h);
  };
  const std::string smith1 = marked_up(1, "Ann SMITH");
  const std::string smith2 = marked_up(2, "bob SMITHers");
  const std::string smiths = " " + smith1 + "\n " + smith2 + "\n\n Found 2 occurrences of `SMITH'.\n\n";
  const std::string again = " ( + ) = A)gain, ";
  const std::string ask = " Search for text : ";
  std::string expected = kOpening + Shown(LineOf(0, b.header));
  // From the header the search starts at account 1, which is shown after it.
  expected += "F\n\n" + ask + "smith\n\n" + smiths + Shown(smith1);
  expected += "F\n\n" + again + ask + "+\n\n" + smiths + Shown(smith1);
  expected += "N" + Shown(smith2);
  expected += "F\n\n" + again + ask + "432\n\n " + line(3) + "\n\n Found 1 occurrence of `432'.\n\n" + Shown(line(2));
  expected += "F\n\n" + again + ask + "zzz  <- Can't find it.\n\n" + Shown(line(2));
  // Forgotten: no A)gain, and "+" is a text of its own that nothing holds.
  expected += "F\n\n" + ask + "+  <- Can't find it.\n\n" + Shown(line(2));
  expected += "F\n\n" + ask + "jones\n\n " + marked_up(3, "Cy JONES") + "\n\n Found 1 occurrence of `JONES'.\n\n" +
              Shown(line(2));
  expected += "F\n\n" + again + ask + "\n" + Shown(line(2));
  expected += "F\n\n" + ask + "\n" + Shown(line(2));
  EXPECT_EQ(screen, expected + "Q" + kClosing);
}

// J)ump goes to an account number from 0 to the last; anything else stays.
TEST_F(ManagerBrowse, JumpsToAValidAccountNumberOnly) {
  const Bank b = Numbered(4);
  Store(b);
  struct Jump {
    const char* typed;
    std::size_t shown;
  };
  const Jump jumps[] = {{"3", 3}, {"5", 3}, {"-1", 3}, {"abc", 3}, {"", 3}, {"0", 0}, {"4", 4}};
  std::vector<Answer> answers;
  std::string expected = kOpening + Shown(LineOf(0, b.header));
  for (const Jump& j : jumps) {
    answers.push_back(AtMenu("J"));
    answers.push_back(At("[0 - 4] ? ", std::string(j.typed) + "\r"));
    const std::string line = j.shown == 0 ? LineOf(0, b.header) : LineOf(j.shown, b.accounts[j.shown - 1]);
    expected += "J\n\n Jump to where, Accounts # [0 - 4] ? " + std::string(j.typed) + "\n\n" + Shown(line);
  }
  answers.push_back(AtMenu("N"));
  answers.push_back(AtMenu("Q"));
  expected += "N" + Shown(LineOf(1, b.accounts[0])) + "Q" + kClosing;
  EXPECT_EQ(Manager(answers), expected);
}

// ---------------------------------------------------------------------------
// The edit menu

// On the header record N)ame, D)ate, H)ide and M)ark do nothing; B)alance
// sets the count of bank transfers.
TEST_F(ManagerEdit, OnTheHeaderRecordOnlyTheTransferCountIsEdited) {
  Store(FourKinds());
  const std::string screen =
      Manager({AtMenu("E"), AtEdit("NDHMB"), At("Total Bank Transfers : ", "42\r"), AtMenu("Q")});
  Holder header = bank.header;
  header.balance = 42;
  EXPECT_EQ(screen, kOpening + Shown(LineOf(0, bank.header)) + "E" + kEditMenu + "B\n\n Total Bank Transfers : 42\n\n" +
                        Shown(LineOf(0, header)) + "Q" + kClosing);
  EXPECT_EQ(Stored(), Put16(bank.Record(0), kBalanceAt, 42) + bank.Bytes().substr(kRecord));
}

// N)ame stores the text as typed, cut to 35 characters; Enter alone leaves
// the name as it was.
TEST_F(ManagerEdit, RenamesAnAccount) {
  Bank b;
  b.accounts = {{"Ann Smith", DaysAgo(1)}, {"Bob Jones", DaysAgo(2)}};
  Store(b);
  const std::string long_name = "Maximilian Alexander von Humboldt-Schwerin";
  const std::string prompt = "New User Name : ";
  const std::string screen =
      Manager({AtMenu("N"), AtMenu("E"), AtEdit("N"), At(prompt, "zed NEWMAN\r"), AtMenu("N"), AtMenu("E"), AtEdit("N"),
               At(prompt, long_name + "\r"), AtMenu("E"), AtEdit("n"), At(prompt, "\r"), AtMenu("Q")});
  Holder first = b.accounts[0];
  first.name = "zed NEWMAN";
  Holder second = b.accounts[1];
  second.name = long_name.substr(0, 35);
  EXPECT_EQ(screen, kOpening + Shown(LineOf(0, b.header)) + "N" + Shown(LineOf(1, b.accounts[0])) + "E" + kEditMenu +
                        "N\n\n New User Name : zed NEWMAN\n\n" + Shown(LineOf(1, first)) + "N" +
                        Shown(LineOf(2, b.accounts[1])) + "E" + kEditMenu + "N\n\n New User Name : " + long_name +
                        "\n\n" + Shown(LineOf(2, second)) + "E" + kEditMenu +
                        "n\n\n New User Name : " + Shown(LineOf(2, second)) + "Q" + kClosing);
  EXPECT_EQ(Stored(), b.Keeping({}) + WithText(b.Record(1), kNameAt, 36, "zed NEWMAN") +
                          WithText(b.Record(2), kNameAt, 36, long_name.substr(0, 35)));
}

// D)ate: a day alone keeps month, year and time and is checked against the
// stored month; a month keeps the year and the time; a year of four digits
// keeps its first two; 29 February only in a leap year, with 00 read as
// 2000; the length of the month; a month that is none.
TEST_F(ManagerEdit, EditsTheLastVisitDateAndRefusesIllegalOnes) {
  struct DateCase {
    const char* typed;
    const char* stored;  // nullptr: illegal, nothing written
  };
  const DateCase cases[] = {
      {"7", "07 Jun 94 10:20:30"},
      {"31", nullptr},
      {"29 feb 93", nullptr},
      {"29 feb 92", "29 Feb 92 10:20:30"},
      {"31 apr 93", nullptr},
      {"31 mar", "31 Mar 94 10:20:30"},
      {"5 mar 1993", "05 Mar 19 10:20:30"},
      {"5 xyz 93", nullptr},
      {"29 feb 00", "29 Feb 00 10:20:30"},
      {"30 feb 96", nullptr},
      {"0 mar 93", nullptr},
      {"32", nullptr},
      {"12 DEC 99", "12 Dec 99 10:20:30"},
  };
  Bank b;
  for (const DateCase& c : cases) b.accounts.push_back({std::string("Typed ") + c.typed, "15 Jun 94 10:20:30"});
  Store(b);
  std::vector<Answer> answers;
  std::string expected = kOpening + Shown(LineOf(0, b.header));
  std::string file = b.Record(0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const DateCase& c = cases[i];
    const std::size_t n = i + 1;
    answers.insert(answers.end(),
                   {AtMenu("N"), AtMenu("E"), AtEdit("D"), At("Last Visit to Bank : ", std::string(c.typed) + "\r")});
    Holder after = b.accounts[i];
    if (c.stored != nullptr) after.visit = c.stored;
    expected += std::string("N") + Shown(LineOf(n, b.accounts[i])) + "E" + kEditMenu +
                "D\n\n Last Visit to Bank : " + c.typed + (c.stored == nullptr ? "\a ILLEGAL date !  =>" : "") +
                "\n\n" + Shown(LineOf(n, after));
    file += c.stored == nullptr ? b.Record(n) : WithText(b.Record(n), kLastVisitAt, 19, c.stored);
  }
  answers.push_back(AtMenu("Q"));
  EXPECT_EQ(Manager(answers), expected + "Q" + kClosing);
  const std::string stored = Stored();
  for (std::size_t n = 1; n <= std::size(cases); ++n) {
    EXPECT_EQ(RecordOf(stored, n), RecordOf(file, n)) << "typed " << cases[n - 1].typed;
  }
}

// B)alance: the account limit of the holder's level caps it with a message;
// a level without a limit takes 9999; five characters, a negative number, a
// text that is no number and an empty line change nothing.
TEST_F(ManagerEdit, SetsTheBalanceWithinTheLevelsLimit) {
  dir.Write("HORASAFE.CFG", "NORMAL 0 600\r\n");
  Bank b;
  b.accounts = {{"Ann Normal", DaysAgo(1), 30, 0, 2}, {"Bob Worthy", DaysAgo(1), 30, 0, 3}};
  Store(b);
  const std::string prompt = "New Account Balance : ";
  std::vector<Answer> answers = {AtMenu("N"), AtMenu("E"), AtEdit("B"), At(prompt, "9999\r")};
  for (const char* typed : {"10000", "-5", "abc", ""}) {
    answers.insert(answers.end(), {AtMenu("E"), AtEdit("B"), At(prompt, std::string(typed) + "\r")});
  }
  answers.insert(answers.end(), {AtMenu("N"), AtMenu("E"), AtEdit("b"), At(prompt, "9999\r"), AtMenu("Q")});
  const std::string screen = Manager(answers);

  Holder ann = b.accounts[0];
  ann.balance = 600;
  Holder bob = b.accounts[1];
  bob.balance = 9999;
  std::string expected = kOpening + Shown(LineOf(0, b.header)) + "N" + Shown(LineOf(1, b.accounts[0])) + "E" +
                         kEditMenu + "B\n\n New Account Balance : 9999\n\n\a Maximum Balance for this user is 600" +
                         " minutes.\n\n" + Shown(LineOf(1, ann));
  for (const char* typed : {"10000", "-5", "abc", ""}) {
    expected += "E" + kEditMenu + "B\n\n New Account Balance : " + typed + Shown(LineOf(1, ann));
  }
  expected += "N" + Shown(LineOf(2, b.accounts[1])) + "E" + kEditMenu + "b\n\n New Account Balance : 9999\n\n" +
              Shown(LineOf(2, bob)) + "Q" + kClosing;
  EXPECT_EQ(screen, expected);
  EXPECT_EQ(Stored(), b.Keeping({}) + Put16(b.Record(1), kBalanceAt, 600) + Put16(b.Record(2), kBalanceAt, 9999));
}

// M)ark toggles the mark; H)ide takes a mark away; a hidden account cannot
// be marked. With every mark of the run undone no deletion is offered, and
// the file is as it was.
TEST_F(ManagerEdit, HideAndMarkFollowTheirRules) {
  Bank b;
  b.accounts = {{"Ann Smith", DaysAgo(1)}, {"Bob Jones", DaysAgo(2)}};
  Store(b);
  const std::vector<std::string> edits = {"M", "m", "M", "H", "M", "h"};
  std::vector<Answer> answers = {AtMenu("N")};
  for (const std::string& e : edits) answers.insert(answers.end(), {AtMenu("E"), AtEdit(e)});
  answers.push_back(AtMenu("Q"));
  const std::string screen = Manager(answers);

  Holder ann = b.accounts[0];
  Holder marked = ann;
  marked.marked = 1;
  Holder hidden = ann;
  hidden.hidden = 1;
  const std::string refused = "\n\n Un H)ide if you wish to M)ark for deletion.\n\n";
  const std::string after[] = {"M" + Shown(LineOf(1, marked)),           "m" + Shown(LineOf(1, ann)),
                               "M" + Shown(LineOf(1, marked)),           "H" + Shown(LineOf(1, hidden)),
                               "M" + refused + Shown(LineOf(1, hidden)), "h" + Shown(LineOf(1, ann))};
  std::string expected = kOpening + Shown(LineOf(0, b.header)) + "N" + Shown(LineOf(1, ann));
  for (const std::string& a : after) expected += "E" + kEditMenu + a;
  EXPECT_EQ(screen, expected + "Q" + kClosing);
  EXPECT_EQ(Stored(), b.Bytes());
}

// A)dd appends "Edit This New Account" with the free minutes of a new
// account, level 2 and the time of now, and shows it; twice makes two.
TEST_F(ManagerEdit, AddsNewAccountsAtTheEnd) {
  dir.Write("HORASAFE.CFG", "NEWACCOUNT 15\r\n");
  Bank b;
  b.accounts = {{"Ann Smith", DaysAgo(1)}, {"Bob Jones", DaysAgo(2)}};
  Store(b);
  const std::string screen = Manager({AtMenu("E"), AtEdit("A"), AtMenu("E"), AtEdit("a"), AtMenu("Q")});
  const std::string stored = Stored();
  ASSERT_EQ(stored.size(), 5 * kRecord);
  EXPECT_EQ(stored.substr(0, 3 * kRecord), b.Bytes());
  std::string expected = kOpening + Shown(LineOf(0, b.header)) + "E" + kEditMenu + "A\n\n";
  for (std::size_t n = 3; n <= 4; ++n) {
    const std::string added = RecordOf(stored, n);
    const std::string visit = LastVisitOf(added);
    EXPECT_TRUE(IsDateTimeText(visit)) << visit;
    EXPECT_EQ(added, BankRecordBytes("Edit This New Account", 15, 0, 0, 2, visit));
    expected += Shown(LineOf(n, {"Edit This New Account", visit, 15}));
    if (n == 3) expected += "E" + kEditMenu + "a\n\n";
  }
  EXPECT_EQ(screen, expected + "Q" + kClosing);
}

// L)imits: on the header record every level but the two NULL ones, on an
// account the row of its own level; 0 reads "Unlimited".
TEST_F(ManagerEdit, ShowsThePrivilegeLimits) {
  dir.Write("HORASAFE.CFG", "NORMAL 90 600\r\nTWIT 5 0\r\nSYSOP 0 32000\r\nNULL 7 7\r\n");
  Bank b;
  b.accounts = {{"Ann Normal", DaysAgo(1), 30, 0, 2}};
  Store(b);
  const std::string screen = Manager({AtMenu("E"), AtEdit("L"), AtMenu("N"), AtMenu("E"), AtEdit("l"), AtMenu("Q")});
  const std::string head =
      "\n\n  Privilege         Maximum Daily        Bank  Account "
      "\n  Level              Online Time         Maximum Limit"
      "\n -----------        -------------        -------------";
  const std::string normal = "\n  Normal                  90                  600";
  const std::string all =
      "\n  Twit                    5                Unlimited"
      "\n  Disgrace            Unlimited            Unlimited"
      "\n  Limited             Unlimited            Unlimited" +
      normal +
      "\n  Worthy              Unlimited            Unlimited"
      "\n  Privil              Unlimited            Unlimited"
      "\n  Favored             Unlimited            Unlimited"
      "\n  Extra               Unlimited            Unlimited"
      "\n  Clerk               Unlimited            Unlimited"
      "\n  Asstsysop           Unlimited            Unlimited"
      "\n  Sysop               Unlimited              32000"
      "\n  Hidden              Unlimited            Unlimited";
  EXPECT_EQ(screen, kOpening + Shown(LineOf(0, b.header)) + "E" + kEditMenu + "L" + head + all + "\n\n" +
                        Shown(LineOf(0, b.header)) + "N" + Shown(LineOf(1, b.accounts[0])) + "E" + kEditMenu + "l" +
                        head + normal + "\n\n" + Shown(LineOf(1, b.accounts[0])) + "Q" + kClosing);
}

// ---------------------------------------------------------------------------
// Marking by age and the deletion of marked accounts

// Accounts on both sides of 30 days, one hidden, one without a date, and
// marks an earlier run left on an old and on a young account.
Bank AgesAndMarks() {
  Bank b;
  b.accounts = {{"Ann Young", DaysAgo(5), 11},
                {"Bob Thirty", DaysAgo(30), 22},
                {"Cy Thirtyone", DaysAgo(31), 33},
                {"Di Hidden", DaysAgo(90), 44, 1, 2, 1},
                {"Ed Old Marked", DaysAgo(60), 55, 2, 2, 0, 1},
                {"Flo Young Marked", DaysAgo(2), 66, 3, 2, 0, 1},
                {"Gus Nodate", "no date at all", 77},
                // 99 is 1999, long ago, not a year in the future.
                {"Hal Last Century", "31 Dec 99 23:59:59", 88}};
  return b;
}

// P)urge marks every account older than the days typed, unless hidden, and
// lists each old account; young accounts lose their marks. Leaving the
// manager asks whether to delete: y drops every marked account and
// renumbers the rest without gaps, n takes every mark away, also the marks
// of earlier runs. The manager run keeps no log, even with /L.
TEST_F(ManagerMarking, MarksByAgeAndDeletesOrUnmarksOnLeaving) {
  const Bank b = AgesAndMarks();
  const auto line = [&b](std::size_t n, int marked) {
    Holder h = b.accounts[n - 1];
    h.marked = marked;
    return LineOf(n, h);
  };
  const std::string marking = "E" + kEditMenu + "P\n\n Mark accounts older than how many days ? 30\n\n" +
                              " O.K., Looking for Dates prior to  " + CutOff(30) + "\n\n " + line(3, 1) + "\n " +
                              line(4, 0) + "\n " + line(5, 1) + "\n " + line(7, 1) + "\n " + line(8, 1) + "\nP\n\n" +
                              Shown(line(1, 0)) + "Q" + kQuestion;
  std::string unmarked;
  for (std::size_t n = 0; n <= b.accounts.size(); ++n) unmarked += WithByte(b.Record(n), kMarkedAt, 0);
  struct Leaving {
    const char* answer;
    std::string shown;
    std::string file;
  };
  const Leaving cases[] = {
      {"y",
       "y\n\n Deleting Marked Bank Accounts. \n\n" + DroppedLine(3, b.accounts[2]) + DroppedLine(5, b.accounts[4]) +
           DroppedLine(7, b.accounts[6]) + DroppedLine(8, b.accounts[7]) + "\n Finished.",
       b.Keeping({1, 2, 4}) + WithByte(b.Record(6), kMarkedAt, 0)},
      {"n", "n\n\n Removing Markers. ", unmarked},
  };
  for (const Leaving& c : cases) {
    SCOPED_TRACE(c.answer);
    Store(b);
    const std::string screen =
        Run({std::string("/L") + kLog, "/E"},
            {AtMenu("E"), AtEdit("P"), At("how many days ? ", "30\r"), AtMenu("Q"), At("[y,N] ? ", c.answer)});
    EXPECT_EQ(screen, kOpening + Shown(LineOf(0, b.header)) + marking + c.shown + kClosing);
    EXPECT_EQ(Stored(), c.file);
    EXPECT_FALSE(HoldsFileStartingWith(dir, "Bankfile.Tmp"));
    EXPECT_FALSE(dir.Exists(kLog));
  }
}

// Only this run's marks count for the deletion question: a mark-by-age that
// takes away the mark an earlier run left on a young account does not undo
// the mark it has just put on an old one.
TEST_F(ManagerMarking, AnEarlierRunsMarkTakenAwayByAgeLeavesThisRunsMarksCounted) {
  Bank b;
  b.accounts = {{"Old One", DaysAgo(40), 30}, {"Young Marked", DaysAgo(10), 20, 0, 2, 0, 1}};
  Store(b);
  const std::string screen = Manager({AtMenu("E"), AtEdit("P"), At("how many days ? ", "30\r"), AtMenu("L"),
                                      At("A)ll ? ", "m"), AtMenu("Q"), At("[y,N] ? ", "Y")});
  Holder old = b.accounts[0];
  old.marked = 1;
  EXPECT_EQ(screen, kOpening + Shown(LineOf(0, b.header)) + "E" + kEditMenu +
                        "P\n\n Mark accounts older than how many days ? 30\n\n O.K., Looking for Dates prior to  " +
                        CutOff(30) + "\n\n " + LineOf(1, old) + "\nP\n\n" + Shown(LineOf(1, old)) +
                        // The M)arked filter is offered; the young account is marked no more.
                        "L\n\n M)arked,  A)ll ? m\n\n\n" + Shown(LineOf(1, old)) + "Q" + kQuestion +
                        "Y\n\n Deleting Marked Bank Accounts. \n\n" + DroppedLine(1, b.accounts[0]) + "\n Finished." +
                        kClosing);
  EXPECT_EQ(Stored(), b.Keeping({}) + WithByte(b.Record(2), kMarkedAt, 0));
}

// A number of days that is no number, zero, negative or too long marks
// nothing and takes no mark away.
TEST_F(ManagerMarking, MarkByAgeRefusesAnAnswerThatIsNoNumberOfDays) {
  const Bank b = AgesAndMarks();
  for (const char* typed : {"", "0", "-5", "abc", "12345"}) {
    SCOPED_TRACE(typed);
    Store(b);
    const std::string screen =
        Manager({AtMenu("E"), AtEdit("P"), At("how many days ? ", std::string(typed) + "\r"), AtMenu("Q")});
    EXPECT_EQ(screen, kOpening + Shown(LineOf(0, b.header)) + "E" + kEditMenu +
                          "P\n\n Mark accounts older than how many days ? " + typed + " Nothing to do..." +
                          std::string(35, ' ') + "\n\n" + Shown(LineOf(0, b.header)) + "Q" + kClosing);
    EXPECT_EQ(Stored(), b.Bytes());
  }
}

// ---------------------------------------------------------------------------
// S)ort from the manager, and a manager without a bank data file

// The manager's own sort: N, D, A, "-" or R for the reverse order; the
// header record is shown afterwards and the accounts stand in the new order.
TEST_F(ManagerBrowse, SortsFromTheManager) {
  Bank b;
  b.accounts = {{"Cy Cole", "02 Mar 93 10:00:00", 300},
                {"Al Evans", "04 Mar 93 10:00:00", -100},
                {"Di Adams", "05 Mar 93 10:00:00", 0}};
  Store(b);
  const std::string ask = "A)mount  ? ";
  const std::string screen = Manager({AtMenu("S"), At(ask, "n"), AtMenu("N"), AtMenu("S"), At(ask, "-"), At("-", "d"),
                                      AtMenu("S"), At(ask, "R"), At("-", "a"), AtMenu("S"), At(ask, "x"), AtMenu("Q")});
  const std::string header = LineOf(0, b.header);
  const std::string sort = "\n\n Sort Bank Accounts by  N)ame, D)ate, A)mount  ? ";
  const std::string work =
      "  o.k.  sorting\n\n Building Sort Index, Sorting Indexed Data, Rewriting Data File, Finished.\a";
  EXPECT_EQ(screen, kOpening + Shown(header) + sort + "n" + work + Shown(header) + "N" +
                        Shown(LineOf(1, b.accounts[2])) + sort + "-d" + work + Shown(header) + sort + "-a" + work +
                        Shown(header) + sort + "x" + Shown(header) + "Q" + kClosing);
  // The smallest balance first in the reverse order.
  EXPECT_EQ(Stored(), b.Keeping({2, 3, 1}));
}

// More than 2500 records are too many for the sort index.
TEST_F(ManagerBrowse, RefusesToSortMoreThan2500Records) {
  const Bank b = Numbered(2500);
  Store(b);
  const std::string screen = Manager({AtMenu("S"), AtMenu("Q")});
  EXPECT_EQ(screen, kOpening + Shown(LineOf(0, b.header)) + "\n\n Too Manys Accounts (2501), Maximum is 2500.\n\n" +
                        Shown(LineOf(0, b.header)) + "Q" + kClosing);
  EXPECT_EQ(Stored(), b.Bytes());
}

// Without a bank data file the manager does not make one.
TEST_F(ManagerBrowse, WithoutABankDataFileTheManagerDoesNotStart) {
  const std::string screen = Run({"/E"}, {});
  EXPECT_EQ(screen,
            " +------. HoraSafe v2.14 .------. Local Bank Manager .------+\n\n * Error: Can't find "
            "`Horasafe.Dat', and *NOT* creating it!" +
                kClosing);
  EXPECT_FALSE(dir.Exists(kBankFile));
}

// ---------------------------------------------------------------------------
// The purge run

// /D30: every account older than 30 days that is not hidden goes, without a
// question, each logged with its date and balance; the young account that
// an earlier run marked keeps its place and loses its mark.
TEST_F(ManagerPurgeRun, DeletesTheOldAccountsAndLogsThem) {
  const Bank b = AgesAndMarks();
  Store(b);
  const std::string screen = Run({std::string("/L") + kLog, "/D30"}, {});
  EXPECT_EQ(screen,
            " +------. HoraSafe v2.14 .------. Local Bank Manager .------+\n\n O.K., Looking for Dates prior to  " +
                CutOff(30) + "\n\n Deleting Inactive Bank Accounts. \n\n" + DroppedLine(3, b.accounts[2]) +
                DroppedLine(5, b.accounts[4]) + DroppedLine(7, b.accounts[6]) + DroppedLine(8, b.accounts[7]) +
                "\n Finished." + kClosing);
  EXPECT_EQ(Stored(), b.Keeping({1, 2, 4}) + WithByte(b.Record(6), kMarkedAt, 0));
  EXPECT_FALSE(HoldsFileStartingWith(dir, "Bankfile.Tmp"));
  const auto date = [&b](std::size_t n) { return b.accounts[n - 1].visit.substr(0, 9); };
  EXPECT_EQ(LogLines(dir.Read(kLog)), (std::vector<std::string>{
                                          "+ BNK  Deleting account(s) prior to " + CutOff(30) + ".  30 days.",
                                          "! BNK  - " + date(3) + " - Cy Thirtyone, (33 Min.)",
                                          "! BNK  - " + date(5) + " - Ed Old Marked, (55 Min.)",
                                          "! BNK  - no date a - Gus Nodate, (77 Min.)",
                                          "! BNK  - 31 Dec 99 - Hal Last Century, (88 Min.)",
                                          "",
                                          "",
                                      }));
}

// An old account that an earlier run marked is deleted by the purge run
// too, although this run's mark-by-age found nothing left to mark.
TEST_F(ManagerPurgeRun, DeletesAnOldAccountMarkedBefore) {
  Bank b;
  b.accounts = {{"Old Marked Before", DaysAgo(40), 30, 0, 2, 0, 1}, {"Young", DaysAgo(3), 20}};
  Store(b);
  const std::string screen = Run({std::string("/L") + kLog, "/D30"}, {});
  EXPECT_EQ(screen,
            " +------. HoraSafe v2.14 .------. Local Bank Manager .------+\n\n O.K., Looking for Dates prior to  " +
                CutOff(30) + "\n\n Deleting Inactive Bank Accounts. \n\n" + DroppedLine(1, b.accounts[0]) +
                "\n Finished." + kClosing);
  EXPECT_EQ(Stored(), b.Keeping({2}));
  EXPECT_EQ(LogLines(dir.Read(kLog)),
            (std::vector<std::string>{
                "+ BNK  Deleting account(s) prior to " + CutOff(30) + ".  30 days.",
                "! BNK  - " + b.accounts[0].visit.substr(0, 9) + " - Old Marked Before, (30 Min.)",
                "",
                "",
            }));
}

// A number of days that marks nothing: " Nothing to do...", the file as it
// was, and nothing in the log (the host's own log gets no separator line).
TEST_F(ManagerPurgeRun, WithNothingToMarkLeavesFileAndLogAlone) {
  Bank b;
  b.accounts = {{"Ann Young", DaysAgo(5)}, {"Bob Thirty", DaysAgo(30)}, {"Di Hidden", DaysAgo(90), 44, 0, 2, 1}};
  const std::string log = "+ 20 Dec 10:00:00 BNK  an earlier line\r\n";
  struct NothingCase {
    const char* days;
    bool looks;  // a real number of days: the cut-off line comes
  };
  for (const NothingCase c : {NothingCase{"0", false}, NothingCase{"abc", false}, NothingCase{"-5", false},
                              NothingCase{"", false}, NothingCase{"12345", false}, NothingCase{"30", true}}) {
    SCOPED_TRACE(c.days);
    Store(b);
    dir.Write("MAX.LOG", log);
    const std::string screen = Run({"/LMAX.LOG", std::string("/D") + c.days}, {});
    EXPECT_EQ(screen, " +------. HoraSafe v2.14 .------. Local Bank Manager .------+\n\n" +
                          (c.looks ? " O.K., Looking for Dates prior to  " + CutOff(30) + "\n\n" : std::string()) +
                          " Nothing to do..." + kClosing);
    EXPECT_EQ(Stored(), b.Bytes());
    EXPECT_EQ(dir.Read("MAX.LOG"), log);
  }
}

// A file of the header record alone holds no account to mark: " Nothing to
// do...", as when every account is young, the file and the log as they
// were, not a write error for changes to accounts the file does not have.
TEST_F(ManagerPurgeRun, AFileOfTheHeaderRecordAloneHasNothingToDo) {
  const Bank b;
  const std::string log = "+ 20 Dec 10:00:00 BNK  an earlier line\r\n";
  Store(b);
  dir.Write("MAX.LOG", log);
  const std::string screen = Run({"/LMAX.LOG", "/D30"}, {});
  EXPECT_EQ(screen,
            " +------. HoraSafe v2.14 .------. Local Bank Manager .------+\n\n O.K., Looking for Dates prior to  " +
                CutOff(30) + "\n\n Nothing to do..." + kClosing);
  EXPECT_EQ(Stored(), b.Bytes());
  EXPECT_EQ(dir.Read("MAX.LOG"), log);
}

// ---------------------------------------------------------------------------
// The sort run

// Five accounts whose names, visits and balances all differ.
Bank FiveHolders() {
  Bank b;
  b.accounts = {{"Cy Cole", "02 Mar 93 10:00:00", 300},
                {"Al Evans", "04 Mar 93 10:00:00", -100},
                {"Di Adams", "05 Mar 93 10:00:00", 0},
                {"Bo Drake", "01 Mar 93 10:00:00", 500},
                {"Ed Baker", "03 Mar 93 10:00:00", 200}};
  return b;
}

Bank Holders(const std::vector<std::string>& names, const std::string& visit, int balance) {
  Bank b;
  for (const std::string& n : names) b.accounts.push_back({n, visit, balance});
  return b;
}

struct SortCase {
  const char* arg;
  Bank bank;
  std::vector<std::size_t> order;  // the account numbers as they stand afterwards
  std::string shown;               // the sorts announced
};

// Each key word in either order, the keys together, ties in the order the
// heapsort leaves them; each record moves whole, the header stays first.
TEST_F(ManagerSortRun, SortsByEachKeyInEitherOrder) {
  const std::string sorting = "\n Sorting Horasafe.Dat by ";
  const std::string work = "\n\n Building Sort Index, Sorting Indexed Data, Rewriting Data File, Finished.";
  const auto by = [&](const std::string& key) { return sorting + key + work; };
  const std::string equal_day = "02 Mar 93 10:00:00";
  const SortCase cases[] = {
      {"/SNAME", FiveHolders(), {3, 5, 1, 4, 2}, by("NAME.")},
      {"/SNAME-", FiveHolders(), {2, 4, 1, 5, 3}, by("NAME, in REVERSE order.")},
      {"/SDATE", FiveHolders(), {4, 1, 5, 2, 3}, by("DATE.")},
      {"/SDATE-", FiveHolders(), {3, 2, 5, 1, 4}, by("DATE, in REVERSE order.")},
      {"/SAMOUNT", FiveHolders(), {4, 1, 5, 3, 2}, by("AMOUNT.")},
      {"/SAMOUNT-", FiveHolders(), {2, 3, 5, 1, 4}, by("AMOUNT, in REVERSE order.")},
      {"/sdate-", FiveHolders(), {3, 2, 5, 1, 4}, by("DATE, in REVERSE order.")},
      // No date first; 80 to 99 are 19xx, 00 to 79 20xx.
      {"/SDATE",
       [] {
         Bank b;
         b.accounts = {{"In 2000", "01 Jan 00 00:00:00"},
                       {"In 1999", "31 Dec 99 23:59:59"},
                       {"In 2026", "01 Jan 26 10:00:00"},
                       {"No date", "no date at all"},
                       {"In 1980", "01 Jan 80 00:00:00"}};
         return b;
       }(),
       {4, 5, 2, 1, 3},
       by("DATE.")},
      // Four equal dates come out as 3, 1, 2, 4.
      {"/SDATE", Holders({"One", "Two", "Three", "Four"}, equal_day, 10), {3, 1, 2, 4}, by("DATE.")},
      // By name Adams 3, Baker 2, Cole 4, Dunn 1; then the four equal dates
      // put the third, first, second and fourth of those in front.
      {"/SNAMEDATE",
       Holders({"Al Dunn", "Al Baker", "Al Adams", "Al Cole"}, equal_day, 10),
       {4, 3, 2, 1},
       by("NAME.") + by("DATE.")},
      // The keys are sorted in the order name, date, amount, whatever the
      // order of the words.
      {"/SAMOUNTNAME-",
       FiveHolders(),
       {2, 3, 5, 1, 4},
       by("NAME, in REVERSE order.") + by("AMOUNT, in REVERSE order.")},
      // Equal balances and surnames: the run is heapsorted once more by the
      // surname, equal again.
      {"/SAMOUNT", Holders({"Al Smith", "Bo Smith", "Cy Smith"}, equal_day, 10), {2, 3, 1}, by("AMOUNT.")},
      // Smithers, Smithson and Smith share the surname key Smith and the
      // first-name key Al.
      {"/SNAME", Holders({"Al Smithers", "Al Smithson", "Al Smith"}, equal_day, 10), {2, 3, 1}, by("NAME.")},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.arg);
    Bank b = c.bank;
    for (std::size_t k = 0; k <= b.accounts.size(); ++k) {
      // Hidden and marked bytes of no meaning to the sort, the header's too.
      Holder& h = k == 0 ? b.header : b.accounts[k - 1];
      h.hidden = static_cast<int>(0x40 + k);
      h.marked = static_cast<int>(0x80 + k);
    }
    Store(b);
    const std::string screen = Run({c.arg}, {});
    EXPECT_EQ(screen, c.shown + "\n");
    EXPECT_EQ(Stored(), b.Keeping(c.order));
    EXPECT_FALSE(HoldsFileStartingWith(dir, "HoraSafe.Tmp"));
    // At the DOS prompt the sort shows its progress without colour or beep.
    const std::string progress = raw.substr(raw.find("\n\r Sorting"));
    EXPECT_EQ(progress.find_first_of("\x1b\a"), std::string::npos);
  }
}

// A sort or purge run by root on a bank file another user owns (the doors'
// user) leaves the new file with that owner, group and mode: the doors can
// open it as before.
TEST_F(ManagerAtTheConsole, ASortOrPurgeByRootKeepsTheBankFilesOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the bank file to another user";
  struct RewriteCase {
    const char* arg;
    Bank bank;
    mode_t mode;
  };
  const RewriteCase cases[] = {
      {"/SNAME", FiveHolders(), 0660},
      {"/D30", AgesAndMarks(), 0660},
      {"/SAMOUNT-", FiveHolders(), 0604},
  };
  const std::string path = (dir.path() / kBankFile).string();
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.arg);
    Store(c.bank);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const std::string before = Stored();
    Run({std::string("/L") + kLog, c.arg}, {});
    EXPECT_NE(Stored(), before);  // the file was rewritten
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// A missing bank data file, and one of more than 2500 records, stop the run
// with exit code 1; the file is neither made nor changed.
TEST_F(ManagerSortRun, RefusesAMissingOrTooLargeFile) {
  EXPECT_EQ(Run({"/SNAME"}, {}, 1), "\n Horasafe.Dat does not exist!\a");
  EXPECT_FALSE(dir.Exists(kBankFile));

  Bank b = Numbered(2500);
  Store(b);
  EXPECT_EQ(Run({"/SDATE"}, {}, 1),
            "\n Too Manys Accounts (2501), Maximum is 2500.\n\n Try PURGING by date, the `/D#' option.\n");
  EXPECT_EQ(Stored(), b.Bytes());

  // 2500 records, the header among them, are not too many.
  b.accounts.pop_back();
  std::reverse(b.accounts.begin(), b.accounts.end());
  Store(b);
  Run({"/SNAME"}, {});
  const std::string sorted = Stored();
  ASSERT_EQ(sorted.size(), 2500 * kRecord);
  // The surname keys are the numbers as texts: "01" first, "999" last.
  EXPECT_EQ(RecordOf(sorted, 1), b.Record(2499));
  EXPECT_EQ(RecordOf(sorted, 2499), b.Record(2500 - 999));
}

// With fewer than two accounts there is nothing to sort: the run goes on as
// a call of the door, and the caller who quits leaves the file as it was.
TEST_F(ManagerSortRun, WithoutTwoAccountsGoesOnAsADoorCall) {
  dir.Write(kUserFile, Caller().str());
  for (const std::size_t accounts : {0, 1}) {
    SCOPED_TRACE(accounts);
    Bank b;
    if (accounts == 1) b.accounts = {{"Zed Adams", DaysAgo(1)}};
    Store(b);
    const std::string screen = Run({"/SNAME"}, {At("Q)uit ? ", "Q\r")});
    EXPECT_TRUE(
        screen.starts_with("\n Sorting Horasafe.Dat by NAME.\n\n Building Sort Index, Sorting Indexed Data +------. "
                           "HoraSafe v2.14 .------. "))
        << screen;
    EXPECT_NE(screen.find(" D)eposit, Q)uit ? Q"), std::string::npos) << screen;
    EXPECT_EQ(Stored(), b.Bytes());
  }
}

// ---------------------------------------------------------------------------
// E from the door's menu

// E at the door's menu, E at the manager's on the caller's own account,
// M)ark it, Q)uit and y; then Q at the door's menu.
const std::vector<Answer> kDeleteOwnAccount = {{"E)ditor, D)eposit, W)ithdraw, Q)uit ? ", "E"},
                                               AtMenu("E"),
                                               AtEdit("M"),
                                               AtMenu("Q"),
                                               At("[y,N] ? ", "y"),
                                               {"Opening a new account.", ""},
                                               {"Q)uit ? ", "Q"}};

class ManagerFromMenu : public SessionCall {
 protected:
  void SetUp() override {
    SessionCall::SetUp();
    if (IsSkipped()) return;
    user = Caller().str();
    dir.Write(kUserFile, user);
    dir.Write("HORASAFE.CFG", "MANAGER John Smith\r\n");
    bank = HeaderBytes(5) + BankRecordBytes("Mary Jones", 40) + BankRecordBytes(user.substr(0, 36), 30);
    dir.Write(kBankFile, bank);
  }
  std::string user;
  std::string bank;
};

// The caller named in a MANAGER line is offered E; the manager opens on his
// own account, and after Q)uit he is back at the main menu with the figures
// read afresh from the file. Nothing of the door is written back.
TEST_F(ManagerFromMenu, OpensOnTheCallersAccountAndComesBackToTheMenu) {
  const CallResult r = Run(Seat::Keyboard, {{"E)ditor, D)eposit, W)ithdraw, Q)uit ? ", "E"},
                                            AtMenu("E"),
                                            AtEdit("B"),
                                            At("New Account Balance : ", "99\r"),
                                            AtMenu("Q"),
                                            {"99 Min. on Account.", ""},
                                            {"Q)uit ? ", "Q"}});
  const std::string screen = WithoutClock(r.caller(Seat::Keyboard));
  const std::string visit = LastVisitOf(RecordOf(bank, 2));
  EXPECT_NE(screen.find(" Checking Data File, Finished.\a" + Shown(LineOf(2, {"John Smith", visit, 30})) + "E"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("B\n\n New Account Balance : 99\n\n" + Shown(LineOf(2, {"John Smith", visit, 99})) + "Q\n\n"),
            std::string::npos)
      << screen;
  // The closing status line, then the title.
  EXPECT_NE(screen.find(" Q)uit ? Q\n\n 20 Min. OnToday,  45 Min. Remain.  99 Min. on Account.\n\n +------."),
            std::string::npos)
      << screen;
  EXPECT_EQ(dir.Read(kBankFile), bank.substr(0, 2 * kRecord) + Put16(RecordOf(bank, 2), kBalanceAt, 99));
  EXPECT_EQ(dir.Read(kUserFile), user);
  EXPECT_TRUE(HasLine(Log(), "+ BNK  OnToday = 20, Remains = 45, Online = 0, Balance = 99.")) << dir.Read(kLog);
}

// The manager deletes the caller's own account: the deletion is logged in
// his name, and the next pass opens a new account for him.
TEST_F(ManagerFromMenu, DeletesTheCallersOwnAccount) {
  const CallResult r = Run(Seat::Keyboard, kDeleteOwnAccount);
  const std::string screen = WithoutClock(r.caller(Seat::Keyboard));
  EXPECT_NE(screen.find(" Deleting Marked Bank Accounts. \n\n" +
                        DroppedLine(2, {"John Smith", LastVisitOf(RecordOf(bank, 2)), 30}) +
                        "\n Finished.\n\n +------. HoraSafe v2.14 .------. <now> .------+\n\n Opening a new account."),
            std::string::npos)
      << screen;
  EXPECT_EQ(dir.Read(kBankFile), bank.substr(0, 2 * kRecord));
  EXPECT_TRUE(HasLine(Log(), "! BNK  John Smith - deleted - John Smith, (30 Min.)")) << dir.Read(kLog);
}

// The deletion of the caller's own account counts only for the pass it
// happened in: back at the menu the next pass has opened a new account in
// memory, and the call ends with that account's status line.
TEST_F(ManagerFromMenu, AfterDeletingTheCallersOwnAccountTheNextPassEndsTheCallAsUsual) {
  const CallResult r = Run(Seat::Keyboard, kDeleteOwnAccount);
  const std::string screen = WithoutClock(r.caller(Seat::Keyboard));
  const std::size_t quit = screen.rfind(" Q)uit ? Q");
  ASSERT_NE(quit, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(quit),
            " Q)uit ? Q\n\n 20 Min. OnToday,  45 Min. Remain.  0 Min. on Account.\n\n +------. HoraSafe v2.14 .------. "
            "<now> .------+\n")
      << screen;
}

// A manager caller without an account: the manager starts on the header
// record, as the caller's account is only in memory.
TEST_F(ManagerFromMenu, ACallerWithoutAnAccountStartsOnTheHeaderRecord) {
  bank = bank.substr(0, 2 * kRecord);
  dir.Write(kBankFile, bank);
  const CallResult r = Run(Seat::Keyboard, {{"E)ditor, D)eposit, Q)uit ? ", "E"}, AtMenu("Q"), {"Q)uit ? ", "Q"}});
  const std::string screen = WithoutClock(r.caller(Seat::Keyboard));
  EXPECT_NE(screen.find(" Checking Data File, Finished.\a Account #   0.   HoraSafe v2.14"), std::string::npos)
      << screen;
  EXPECT_EQ(dir.Read(kBankFile), bank);
}

}  // namespace
}  // namespace horasafe
