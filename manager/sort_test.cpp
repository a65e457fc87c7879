/*
 * Runs the whole sort on bank data files in a scratch folder and compares the file on disk with an
 * expected order or with exact bytes. Store writes a file and opens it, Sort runs SortBankFile and
 * gathers its progress texts, and the tests then read the bytes back from disk, mostly without
 * going through the bank object. Small cases carry orders written out by hand; the large one takes
 * its order from a second heapsort kept here, because the order of equal keys is part of the
 * result too. A test may sort many times, so each round calls Store first.
 */
#include "manager/sort.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "files/bank_record.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/date_arith.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

// Accounts that do not name a visit share this one, so their date keys are equal.
constexpr const char* kVisit = "05 Mar 93 14:07:09";

// The balance is narrowed to 16 bits, so callers must stay within -32768 to 32767.
BankRecord Account(const std::string& name, const std::string& last_visit = kVisit, int balance = 0) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit(last_visit);
  r.SetBalance(static_cast<std::int16_t>(balance));
  return r;
}

// Its name, date and balance are all usable as keys, so a sort that took record 0 for an account
// would move it and show up in the results.
BankRecord Header() {
  BankRecord r;
  r.SetName("HoraSafe v2.14");
  r.SetLastVisit("01 Jan 93 00:00:00");
  r.SetBalance(42);
  return r;
}

// The length of 64, one record, is given outright because a record may hold NUL bytes, at which a
// plain C string would end.
std::string Bytes(const BankRecord& r) { return std::string(reinterpret_cast<const char*>(r.data()), 64); }

const char* KeyName(SortKey key) {
  switch (key) {
    case SortKey::Name: return "name";
    case SortKey::Date: return "date";
    case SortKey::Amount: return "amount";
  }
  return "?";
}

// Googletest builds a new fixture for each test, but the rounds of a loop inside one test share
// the folder, the bank object and the shown text.
class SortTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir / "Horasafe.Dat"; }

  // The header record, the accounts and any stray bytes after them, as the
  // bank data file, opened.
  void Store(const std::vector<BankRecord>& accounts, const std::string& tail = "",
             const BankRecord& header = Header()) {
    std::string bytes = Bytes(header);
    for (const BankRecord& a : accounts) bytes += Bytes(a);
    dir.Write("Horasafe.Dat", bytes + tail);
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // its next statement.
    ASSERT_TRUE(bank.Open(Path()));
  }
  std::string Stored() const { return dir.Read("Horasafe.Dat"); }
  // The names in the folder beside the bank data file, in order.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() != "Horasafe.Dat") names.push_back(entry.path().filename());
    }
    // A directory iterator gives names in no fixed order, so they are sorted to make comparisons
    // by position possible.
    std::sort(names.begin(), names.end());
    return names;
  }

  bool Sort(SortKey key, bool normal_order) {
    // Cleared first, so that shown holds the texts of the latest sort alone, even in a loop.
    shown.clear();
    const SortScreen screen{[this](std::string_view text) { shown += text; }, "<C6>", "<BEEP>"};
    return SortBankFile(bank, key, normal_order, screen);
  }

  // The names of the accounts in the file on disk, in file order.
  std::vector<std::string> NamesOnDisk() const {
    const std::string bytes = Stored();
    std::vector<std::string> names;
    // Starting at 64 skips the header, and the bound leaves out a partial record. With two
    // accounts and 23 stray bytes the file has 215 bytes: records are read at 64 and 128, and 192
    // is refused because 256 is past the end.
    for (std::size_t at = 64; at + 64 <= bytes.size(); at += 64) {
      BankRecord r;
      std::memcpy(r.data(), bytes.data() + at, 64);
      names.push_back(r.Name());
    }
    return names;
  }

  // Members are destroyed in reverse order, so the bank object goes before the folder that holds
  // its file.
  ScratchDir dir;
  BankFile bank;
  std::string shown;
};

// The accounts of one case, given by name with their last visit and balance
// where those count, and the names in the order the sort must leave.
struct OrderCase {
  const char* what;
  SortKey key;
  bool normal_order;
  // In file order: the first one is stored as record 1.
  std::vector<BankRecord> accounts;
  std::vector<std::string> expected;
};

// Visits and balances are the same throughout, so a name sort is decided by the names alone, and a
// date sort sees nothing but equal keys.
std::vector<BankRecord> Named(const std::vector<std::string>& names) {
  std::vector<BankRecord> accounts;
  accounts.reserve(names.size());
  for (const std::string& n : names) accounts.push_back(Account(n));
  return accounts;
}

// The shared visit keeps the date out of play; equal balances fall back on the surname key.
std::vector<BankRecord> Balances(const std::vector<std::pair<std::string, int>>& holders) {
  std::vector<BankRecord> accounts;
  accounts.reserve(holders.size());
  for (const auto& [name, balance] : holders) accounts.push_back(Account(name, kVisit, balance));
  return accounts;
}

std::vector<BankRecord> Visits(const std::vector<std::pair<std::string, std::string>>& holders) {
  std::vector<BankRecord> accounts;
  accounts.reserve(holders.size());
  for (const auto& [name, visit] : holders) accounts.push_back(Account(name, visit));
  return accounts;
}

// In each case the keys, primary and then secondary, settle the order completely. No expected
// order here depends on how the heapsort leaves equal entries; that has a test of its own.
std::vector<OrderCase> OrderCases() {
  const std::vector<std::string> smiths = {"Ann Smith", "Bob Smith", "Al Jones"};
  // Smith, Smithers and Smithson all have the surname key "Smith".
  const std::vector<std::string> five_letters = {"Bob Smith", "Zed Smithson", "Amy Smithers"};
  // The surname keys are Jones, Madon and Cher, which puts Al Jones between the two one-word
  // names.
  const std::vector<std::string> one_word = {"Al Jones", "Madonna", "Cher"};
  // "Zoe " and "Ann " both have an empty surname key, so they form a run of equal primary keys
  // that the first-name keys An and Zo put in order.
  const std::vector<std::string> blank_at_end = {"Bo Brown", "Zoe ", "Al Adams", "Ann "};
  // Only the first character of the name and of the surname is upper-cased:
  // abba is Abba, mcDonald McDonald, but Mcdonald stays behind McDonald.
  const std::vector<std::string> letter_case = {"Cy Mcdonald", "Bono", "Ann mcDonald", "abba", "Bob McAdam"};
  // Three holders share the balance 20 and are not stored in surname order, so the second sort has
  // a run to work on: Adams, Baker, Jones.
  const std::vector<std::pair<std::string, int>> balances = {
      {"Al Jones", 20}, {"Cy Smith", -5}, {"Bo Brown", 500}, {"Ann Adams", 20}, {"Di Baker", 20}};
  // The two visits on 5 March differ only in their seconds, 50829 for 14:07:09 against 32400 for
  // 09:00:00. The day before ends at second 86399, still below the next day's start. Years 80 and
  // 99 must come before year 00, so comparing the two digits alone would fail.
  const std::vector<std::pair<std::string, std::string>> visits = {{"March 93", "05 Mar 93 14:07:09"},
                                                                   {"No date", "no date at all"},
                                                                   {"March 93 earlier", "05 Mar 93 09:00:00"},
                                                                   {"Day before", "04 Mar 93 23:59:59"},
                                                                   {"New year 2000", "01 Jan 00 00:00:00"},
                                                                   {"Last of 1999", "31 Dec 99 23:59:59"},
                                                                   {"1980", "01 Jan 80 00:00:00"}};
  return {
      {"Jones before Smith, then Ann before Bob",
       SortKey::Name,
       true,
       Named(smiths),
       {"Al Jones", "Ann Smith", "Bob Smith"}},
      {"reversed: Bob, Ann, then Jones", SortKey::Name, false, Named(smiths), {"Bob Smith", "Ann Smith", "Al Jones"}},
      {"equal first five letters of the surname: by first name",
       SortKey::Name,
       true,
       Named(five_letters),
       {"Amy Smithers", "Bob Smith", "Zed Smithson"}},
      {"equal first five letters, reversed",
       SortKey::Name,
       false,
       Named(five_letters),
       {"Zed Smithson", "Bob Smith", "Amy Smithers"}},
      {"a one-word name is its own surname", SortKey::Name, true, Named(one_word), {"Cher", "Al Jones", "Madonna"}},
      {"a one-word name, reversed", SortKey::Name, false, Named(one_word), {"Madonna", "Al Jones", "Cher"}},
      {"a name ending in a blank has no surname and comes first",
       SortKey::Name,
       true,
       Named(blank_at_end),
       {"Ann ", "Zoe ", "Al Adams", "Bo Brown"}},
      {"a name ending in a blank comes last reversed",
       SortKey::Name,
       false,
       Named(blank_at_end),
       {"Bo Brown", "Al Adams", "Zoe ", "Ann "}},
      {"first letters count as upper case, the others as they are",
       SortKey::Name,
       true,
       Named(letter_case),
       {"abba", "Bono", "Bob McAdam", "Ann mcDonald", "Cy Mcdonald"}},
      {"the first name's first letter counts as upper case",
       SortKey::Name,
       true,
       Named({"Bo Jones", "al Jones"}),
       {"al Jones", "Bo Jones"}},
      {"a surname that begins another comes first",
       SortKey::Name,
       true,
       Named({"Al Smith", "Al Smit", "Al Smi"}),
       {"Al Smi", "Al Smit", "Al Smith"}},
      // 0x8F is an A with a ring in the DOS code page: behind Z by its code.
      {"characters compare by their code, 128 and up after Z",
       SortKey::Name,
       true,
       Named({"Ann \x8Fngstr\x94m", "Bob Zed"}),
       {"Bob Zed", "Ann \x8Fngstr\x94m"}},
      {"the largest balance first, equal ones by surname",
       SortKey::Amount,
       true,
       Balances(balances),
       {"Bo Brown", "Ann Adams", "Di Baker", "Al Jones", "Cy Smith"}},
      {"reversed: the smallest first, equal ones by surname downward",
       SortKey::Amount,
       false,
       Balances(balances),
       {"Cy Smith", "Al Jones", "Di Baker", "Ann Adams", "Bo Brown"}},
      {"the balance is a signed 16-bit number",
       SortKey::Amount,
       true,
       Balances({{"Zero", 0}, {"Least", -32768}, {"Most", 32767}}),
       {"Most", "Zero", "Least"}},
      {"the oldest visit first, a date that is none before all",
       SortKey::Date,
       true,
       Visits(visits),
       {"No date", "1980", "Day before", "March 93 earlier", "March 93", "Last of 1999", "New year 2000"}},
      {"reversed: the newest visit first",
       SortKey::Date,
       false,
       Visits(visits),
       {"New year 2000", "Last of 1999", "March 93", "March 93 earlier", "Day before", "1980", "No date"}},
  };
}

// Each case is stored anew over the file of the case before, and the trace names the failing case.
TEST_F(SortTest, AccountsComeInTheOrderOfTheirKeys) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.what);
    Store(c.accounts);
    EXPECT_TRUE(Sort(c.key, c.normal_order));
    EXPECT_EQ(NamesOnDisk(), c.expected);
  }
}

// Equal keys are left in the order the heapsort leaves them, worked out by
// hand from its steps. Three equal entries 1, 2, 3 come out as 3, 1, 2;
// four as 3, 1, 2, 4. In the name and amount sorts, the run of equal primary
// keys is then heapsorted again by the secondary key, and with that equal
// too, 3, 1, 2 becomes 2, 3, 1.
TEST_F(SortTest, EqualKeysKeepTheOrderTheHeapsortLeaves) {
  // With equal keys no entry comes before another, so the hole follows the left child and the
  // entry stays at the leaf. From 1, 2, 3 the building phase gives 2, 1, 3, the first removal 1,
  // 3, 2 and the last 3, 1, 2. Reversing turns comparisons but cannot separate equal keys, so the
  // reversed case expects the same order.
  const std::vector<OrderCase> cases = {
      {"three equal dates", SortKey::Date, true, Named({"One", "Two", "Three"}), {"Three", "One", "Two"}},
      {"three equal dates, reversed", SortKey::Date, false, Named({"One", "Two", "Three"}), {"Three", "One", "Two"}},
      {"four equal dates",
       SortKey::Date,
       true,
       Named({"One", "Two", "Three", "Four"}),
       {"Three", "One", "Two", "Four"}},
      // Days 2, 1, 2, 2, 1 in that order.
      {"equal dates among others",
       SortKey::Date,
       true,
       Visits({{"One", "02 Mar 93 10:00:00"},
               {"Two", "01 Mar 93 10:00:00"},
               {"Three", "02 Mar 93 10:00:00"},
               {"Four", "02 Mar 93 10:00:00"},
               {"Five", "01 Mar 93 10:00:00"}}),
       {"Five", "Two", "Three", "One", "Four"}},
      {"equal balances and surnames",
       SortKey::Amount,
       true,
       Balances({{"Al Smith", 10}, {"Bo Smith", 10}, {"Cy Smith", 10}}),
       {"Bo Smith", "Cy Smith", "Al Smith"}},
      {"equal surname and first-name keys",
       SortKey::Name,
       true,
       Named({"Al Smithers", "Al Smithson", "Al Smith"}),
       {"Al Smithson", "Al Smith", "Al Smithers"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.accounts);
    EXPECT_TRUE(Sort(c.key, c.normal_order));
    EXPECT_EQ(NamesOnDisk(), c.expected);
  }
}

// With no account the index is empty, with one it has a single entry; both stop before the
// rewrite, whatever the key.
TEST_F(SortTest, FewerThanTwoAccountsLeaveTheFileAsItWas) {
  for (const std::size_t accounts : {0, 1}) {
    for (const SortKey key : {SortKey::Name, SortKey::Date, SortKey::Amount}) {
      SCOPED_TRACE(std::to_string(accounts) + " accounts, by " + KeyName(key));
      Store(std::vector<BankRecord>(accounts, Account("Zed Adams")));
      const std::string before = Stored();
      // Puts the position at the end of the file, since otherwise the check for position 0 below
      // could pass without the sort moving it.
      bank.Seek(static_cast<std::int32_t>(accounts + 1));
      EXPECT_FALSE(Sort(key, true));
      // The text about rewriting must be missing, because the sort returns before it.
      EXPECT_EQ(shown, "\n\n\r<C6> Building Sort Index, Sorting Indexed Data");
      EXPECT_EQ(Stored(), before);
      EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
      EXPECT_TRUE(bank.IsOpen());
      EXPECT_EQ(bank.Position(), 0);
    }
  }
}

// Every byte of each record a pattern of its own, as far as the keys allow:
// the bytes after the name's NUL, the fields that are no key, all of the
// header record, and a partial record of stray bytes at the end.
class WholeRecords {
 public:
  // The order of the writes matters: the pattern fills the record first and the keys are laid over
  // it, so every byte that is no key keeps its pattern.
  WholeRecords() {
    struct Holder {
      const char* name;
      const char* visit;
      int balance;
    };
    const Holder holders[] = {{"Cy Cole", "02 Mar 93 10:00:00", 300},
                              {"Al Evans", "04 Mar 93 10:00:00", -100},
                              {"Di Adams", "05 Mar 93 10:00:00", 0},
                              {"Bo Drake", "01 Mar 93 10:00:00", 500},
                              {"Ed Baker", "03 Mar 93 10:00:00", 200}};
    for (std::size_t i = 0; i < 64; ++i) header_.data()[i] = Pattern(0, i);
    for (std::size_t k = 1; k <= std::size(holders); ++k) {
      BankRecord r;
      for (std::size_t i = 0; i < 64; ++i) r.data()[i] = Pattern(k, i);
      const std::string name = holders[k - 1].name;
      // The extra byte is the terminating NUL, which ends the name; without it the name would run
      // on into the pattern.
      std::memcpy(r.data(), name.c_str(), name.size() + 1);
      std::memcpy(r.data() + BankRecord::kLastVisitOffset, holders[k - 1].visit, kLastVisitWidth);
      r.SetBalance(static_cast<std::int16_t>(holders[k - 1].balance));
      accounts_.push_back(r);
    }
  }
  // Values run from 1 to 255, so the pattern never puts in a NUL of its own. Within a record the
  // step of 3 reaches at most 189, so all 64 bytes differ. At offset 0, records 0 to 5 give 1, 68,
  // 135, 202, 14 and 81, so bytes taken from a wrong record are noticed.
  static std::uint8_t Pattern(std::size_t record, std::size_t at) {
    return static_cast<std::uint8_t>((record * 67 + at * 3) % 255 + 1);
  }
  const BankRecord& header() const { return header_; }
  const std::vector<BankRecord>& accounts() const { return accounts_; }
  // At 23 bytes the tail is shorter than a record, so it must not be sorted as an account.
  static std::string Tail() { return std::string("\x01\x02stray bytes\xFF\x80 of a cut", 23); }
  // The new file: the header, the accounts of those numbers, the tail.
  std::string File(const std::vector<int>& numbers) const {
    std::string bytes = Bytes(header_);
    // Account numbers count from 1, as in the file, while the vector counts from 0.
    for (const int n : numbers) bytes += Bytes(accounts_[n - 1]);
    return bytes + Tail();
  }

 private:
  BankRecord header_;
  std::vector<BankRecord> accounts_;
};

// Compares whole files byte by byte, so a lost, mixed or altered byte fails even where the names
// would still come out in order.
TEST_F(SortTest, RecordsMoveWholeAndTheHeaderAndStrayBytesStay) {
  const WholeRecords records;
  struct Case {
    SortKey key;
    std::vector<int> normal;  // the order of the account numbers; reversed, the other way round
  };
  // No two accounts share a surname, visit or balance. By surname, for example, Adams (3), Baker
  // (5), Cole (1), Drake (4), Evans (2).
  const Case cases[] = {
      {SortKey::Name, {3, 5, 1, 4, 2}}, {SortKey::Date, {4, 1, 5, 2, 3}}, {SortKey::Amount, {4, 1, 5, 3, 2}}};
  for (const Case& c : cases) {
    for (const bool normal : {true, false}) {
      SCOPED_TRACE(std::string("by ") + KeyName(c.key) + (normal ? "" : ", reversed"));
      Store(records.accounts(), WholeRecords::Tail(), records.header());
      std::vector<int> order = c.normal;
      // The reversed result is the exact mirror only because no keys are equal; three equal dates,
      // for one, come out the same in both directions.
      if (!normal) std::reverse(order.begin(), order.end());
      EXPECT_TRUE(Sort(c.key, normal));
      EXPECT_EQ(Stored(), records.File(order));
      // Open again at record 0, on the new file.
      EXPECT_EQ(bank.Position(), 0);
      BankRecord first;
      bank.ReadRecord(1, first);
      // None of the expected orders begins with account 1, so a bank object still reading the old
      // file would return the wrong record here.
      EXPECT_EQ(first, records.accounts()[order[0] - 1]);
      EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
    }
  }
}

// Watches the rewrite from inside through the hook, to pin down which texts have been shown at
// each step and which files exist then.
TEST_F(SortTest, ProgressTextsAroundTheWork) {
  // A temporary file left by a sort that was broken off stays as it is; the
  // sort makes a new one of its own beside it.
  dir.Write("HoraSafe.Tmp", std::string(100, 'x'));
  // Stored out of order, so that the sorted file differs from the old one.
  Store(Named({"Bob Smith", "Al Jones"}));
  std::vector<std::string> seen;
  bank.SetRewriteHook([&](RewriteStep step) {
    if (step == RewriteStep::TempCreated) seen.push_back("created after: " + shown);
    // At this step the new file is still under its temporary name. OtherFiles is sorted and a name
    // comes before its longer forms, so the old leftover is at 0 and the sort's own file at 1.
    if (step == RewriteStep::TempFlushed) {
      const std::vector<std::string> others = OtherFiles();
      const bool own = others.size() == 2 && others[0] == "HoraSafe.Tmp" && others[1].starts_with("HoraSafe.Tmp.");
      seen.push_back(own ? "temporary file here" : "none");
    }
    if (step == RewriteStep::Reopened) seen.push_back("reopened after: " + shown);
  });
  EXPECT_TRUE(Sort(SortKey::Name, true));
  const std::string before_writing = "\n\n\r<C6> Building Sort Index, Sorting Indexed Data, Rewriting Data File";
  // The text at reopening equals the text at creation: "Finished" may be shown only once the bank
  // file is open again.
  EXPECT_EQ(seen, (std::vector<std::string>{"created after: " + before_writing, "temporary file here",
                                            "reopened after: " + before_writing}));
  EXPECT_EQ(shown, before_writing + ", Finished.<BEEP>\r");
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Al Jones", "Bob Smith"}));
  // The sort's own temporary file must be gone, and the leftover must still be there with its
  // content unchanged.
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"HoraSafe.Tmp"});
  EXPECT_EQ(dir.Read("HoraSafe.Tmp"), std::string(100, 'x'));
}

// ---------------------------------------------------------------------------
// Many accounts with few different keys, against the steps of the sort done
// here once more: the keys, the heapsort by the primary key, the heapsort of
// each run of equal primary keys by the secondary key.

struct ReferenceKeys {
  // Plain strings serve as keys because std::string compares its characters as unsigned char, so
  // 0x8F sorts after Z here too.
  std::string surname;
  std::string first_name;
  std::int64_t date = 0;
  int balance = 0;
};

// Works the keys out separately from the sort's own code. "al smithers" gives the first-name key
// "Al" and the surname key "Smith".
ReferenceKeys KeysOf(const BankRecord& r) {
  ReferenceKeys k;
  std::string name = r.Name();
  // Testing for a to z is enough here: in the accounts this is used on, names and surnames begin
  // with an ASCII letter or are empty.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  k.first_name = name.substr(0, 2);
  // For a name that ends in a blank the start equals the length, which substr allows; the surname
  // is then empty.
  std::string surname = name.substr(name.find_last_of(' ') == std::string::npos ? 0 : name.find_last_of(' ') + 1);
  if (!surname.empty() && surname[0] >= 'a' && surname[0] <= 'z') {
    surname[0] = static_cast<char>(surname[0] - 'a' + 'A');
  }
  k.surname = surname.substr(0, 5);
  k.date = DateTextToDay(r.LastVisit()) * 86400 + TimeTextToSeconds(r.LastVisit());
  k.balance = r.Balance();
  return k;
}

// The heapsort on a[1..m] (a[0] unused) with the test "x before y".
template <typename Before>
void ReferenceHeapsort(std::vector<int>& a, Before before) {
  // Slot 0 does not count. The guard below is needed: with m = 1 the loop would take r from 1 to
  // 0, miss its exit at r == 1 and run off the array.
  const int m = static_cast<int>(a.size()) - 1;
  if (m < 2) return;
  int l = m / 2 + 1;
  int r = m;
  while (true) {
    int t;
    // While l is above 1 the heap is built, from the last parent back to the root; for m = 5 that
    // is 2, then 1. After that l stays 1 and each round moves the root, the last entry in the
    // order, to slot r.
    if (l > 1) {
      l = l - 1;
      t = a[l];
    } else {
      t = a[r];
      a[r] = a[1];
      r = r - 1;
      if (r == 1) {
        a[1] = t;
        return;
      }
    }
    int i = l;
    int j = 2 * l;
    while (j <= r) {
      // The test is strict, so of two equal children the left one moves up. Changing that would
      // change the order of equal keys.
      if (j < r && before(a[j], a[j + 1])) j = j + 1;
      a[i] = a[j];
      i = j;
      j = 2 * j;
    }
    j = i;
    i = j / 2;
    // Stopping at l keeps t inside the subtree being worked on, and with l = 1 it also keeps the
    // unused slot 0 out of the comparison.
    while (j != l && before(a[i], t)) {
      a[j] = a[i];
      j = i;
      i = j / 2;
    }
    a[j] = t;
  }
}

// Returns the account numbers in sorted order, which is what the sorted file must hold from record
// 1 on.
std::vector<int> ReferenceOrder(const std::vector<BankRecord>& accounts, SortKey key, bool normal) {
  // One empty entry first, so that keys[n] belongs to account n.
  std::vector<ReferenceKeys> keys = {{}};
  for (const BankRecord& r : accounts) keys.push_back(KeysOf(r));
  // Each key as a value that goes upward in the normal order.
  const auto primary = [&](int n) {
    const ReferenceKeys& k = keys[n];
    // The half a key does not use is constant and so never decides. A balance is negated to make
    // the largest come first: 500 becomes -500, which is below -250.
    return key == SortKey::Name   ? std::tuple(k.surname, std::int64_t{0})
           : key == SortKey::Date ? std::tuple(std::string(), k.date)
                                  : std::tuple(std::string(), std::int64_t{-k.balance});
  };
  const auto secondary = [&](int n) { return key == SortKey::Name ? keys[n].first_name : keys[n].surname; };
  // Swaps the operands instead of negating the result, so equal keys still come neither before nor
  // after each other.
  const auto turned = [normal](const auto& x, const auto& y) { return normal ? x < y : y < x; };
  std::vector<int> a(accounts.size() + 1);
  for (std::size_t n = 1; n < a.size(); ++n) a[n] = static_cast<int>(n);
  ReferenceHeapsort(a, [&](int x, int y) { return turned(primary(x), primary(y)); });
  if (key != SortKey::Date) {
    const int n = static_cast<int>(accounts.size());
    int p = 1;
    while (p < n) {
      // p < n makes slot p + 1 a valid one. The inner loop leaves p on the last entry of the run.
      if (primary(a[p]) == primary(a[p + 1])) {
        const int s = p;
        while (p < n && primary(a[p]) == primary(a[p + 1])) p = p + 1;
        // The leading 0 fills the unused slot of the heapsort. For s = 3 and p = 5 the run takes
        // a[3], a[4] and a[5], and the sorted entries go back to those same slots.
        std::vector<int> run = {0};
        run.insert(run.end(), a.begin() + s, a.begin() + p + 1);
        ReferenceHeapsort(run, [&](int x, int y) { return turned(secondary(x), secondary(y)); });
        std::copy(run.begin() + 1, run.end(), a.begin() + s);
      }
      p = p + 1;
    }
  }
  // Leaves out the unused slot 0.
  return {a.begin() + 1, a.end()};
}

// Few different keys among 300 accounts give many long runs of equal ones, so nearly every place
// in the file depends on the exact steps of the heapsort.
TEST_F(SortTest, ManyAccountsWithFewKeysFollowTheHeapsortStepByStep) {
  const char* first_names[] = {"Ann", "al", "Bob", "Zed", "Amy"};
  // Smith, Smithers and smith share one surname key. The empty one makes a name that ends in a
  // blank or, when used alone, an empty name.
  const char* surnames[] = {"Smith", "Smithers", "smith", "Jones", "", "Bo", "Mc\x8F"};
  const char* visits[] = {"05 Mar 93 14:07:09", "05 Mar 93 09:00:00", "31 Dec 99 23:59:59", "garbage",
                          "01 Jan 00 00:00:00"};
  // The fixed seed draws the same numbers on each run. The expected order is worked out from the
  // accounts themselves, so no result here is tied to particular draws.
  std::mt19937 random(1993);
  std::vector<BankRecord> accounts;
  for (int k = 1; k <= 300; ++k) {
    const std::string first = first_names[random() % std::size(first_names)];
    const std::string surname = surnames[random() % std::size(surnames)];
    // Each account told apart by a number behind its name's NUL.
    BankRecord r = Account(random() % 9 == 0 ? surname : first + " " + surname, visits[random() % std::size(visits)],
                           static_cast<int>(random() % 5) * 250 - 500);
    // Two bytes, low one first, because numbers go up to 300: 300 is stored as 44 and 1, and 1 x
    // 256 + 44 gives it back.
    r.data()[34] = static_cast<std::uint8_t>(k & 0xFF);
    r.data()[35] = static_cast<std::uint8_t>(k >> 8);
    accounts.push_back(r);
  }
  for (const SortKey key : {SortKey::Name, SortKey::Date, SortKey::Amount}) {
    for (const bool normal : {true, false}) {
      SCOPED_TRACE(std::string("by ") + KeyName(key) + (normal ? "" : ", reversed"));
      // The sort before this one changed the order on disk, so each round starts again from the
      // original accounts.
      Store(accounts);
      ASSERT_TRUE(Sort(key, normal));
      std::vector<int> numbers_on_disk;
      const std::string bytes = Stored();
      for (std::size_t at = 64; at < bytes.size(); at += 64) {
        // The casts matter where char is signed: the low byte of account 200 would otherwise be
        // read as -56 and spoil the number.
        numbers_on_disk.push_back(static_cast<std::uint8_t>(bytes[at + 34]) | static_cast<std::uint8_t>(bytes[at + 35])
                                                                                  << 8);
      }
      // Comparing numbers instead of names shows the order within equal keys as well.
      EXPECT_EQ(numbers_on_disk, ReferenceOrder(accounts, key, normal));
    }
  }
}

}  // namespace
}  // namespace horasafe
