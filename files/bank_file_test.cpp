#include "files/bank_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

constexpr const char* kBanner = "HoraSafe v2.14";

// The fields of a record after its name and last visit, by name.
struct RawFields {
  int balance = 0;
  int today_net = 0;
  unsigned activity = 0;
  int priv = 0;
  unsigned hidden = 0;
  unsigned marked = 0;
};

// One 64-byte record built byte by byte, the way another program (or an
// older door) would have left it on disk.
std::string RawRecord(const std::string& name, const std::string& last_visit, const RawFields& fields = {}) {
  std::string r(64, '\0');
  r.replace(0, name.size(), name);
  r.replace(36, last_visit.size(), last_visit);
  auto put16 = [&r](std::size_t at, int v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put16(55, fields.balance);
  put16(57, fields.today_net);
  r[59] = static_cast<char>(fields.activity);
  put16(60, fields.priv);
  r[62] = static_cast<char>(fields.hidden);
  r[63] = static_cast<char>(fields.marked);
  return r;
}

std::string Header(int count = 0, const std::string& last_visit = "01 Jan 93 00:00:00") {
  return RawRecord(kBanner, last_visit, {.balance = count});
}

BankRecord Account(const std::string& name, int balance) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit("05 Mar 93 14:07:09");
  r.SetBalance(static_cast<std::int16_t>(balance));
  return r;
}

std::string Bytes(const BankRecord& r) { return std::string(reinterpret_cast<const char*>(r.data()), 64); }

// The names in a folder, in order.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class BankFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir / "Horasafe.Dat"; }
  void Store(const std::string& bytes) const { dir.Write("Horasafe.Dat", bytes); }
  std::string Stored() const { return dir.Read("Horasafe.Dat"); }
  void OpenIt() { ASSERT_TRUE(bank.Open(Path())); }

  ScratchDir dir;
  BankFile bank;
};

TEST_F(BankFileTest, EveryFieldRoundTripsAtItsOffset) {
  // Bytes after the name's NUL and the 19th byte of the date are carried.
  std::string account =
      RawRecord(std::string("Mary Jones\0xy", 13), "05 Mar 93 14:07:09",
                {.balance = -5, .today_net = 300, .activity = 0xC0 | 20, .priv = -2, .hidden = 1, .marked = 1});
  Store(Header() + account);
  OpenIt();
  BankRecord r;
  bank.ReadRecord(1, r);
  EXPECT_EQ(bank.Position(), 2);
  EXPECT_EQ(r.Name(), "Mary Jones");
  EXPECT_EQ(r.LastVisit(), "05 Mar 93 14:07:09");
  EXPECT_EQ(r.Balance(), -5);
  EXPECT_EQ(r.TodayNet(), 300);
  EXPECT_EQ(r.TransferredToday(), 20);
  EXPECT_EQ(r.LastKind(), LastKindValue::KindTransfer);
  EXPECT_EQ(r.PrivLevel(), -2);
  EXPECT_EQ(r.Hidden(), 1);
  EXPECT_EQ(r.Marked(), 1);

  // Written back unchanged, the record is the same bytes.
  bank.WriteRecord(1, r);
  EXPECT_EQ(Stored(), Header() + account);

  r.SetBalance(1000);
  r.SetTodayNet(-7);
  r.SetLastKind(LastKindValue::KindByteBank);
  r.SetPrivLevel(11);
  r.SetHidden(0);
  r.SetMarked(0);
  bank.WriteRecord(1, r);
  EXPECT_EQ(bank.Position(), 2);
  EXPECT_EQ(Stored(), Header() + RawRecord(std::string("Mary Jones\0xy", 13), "05 Mar 93 14:07:09",
                                           {.balance = 1000, .today_net = -7, .activity = 0x80 | 20, .priv = 11}));
}

TEST_F(BankFileTest, NameWithoutNulReadsAsEmpty) {
  Store(Header() + RawRecord(std::string(36, 'A'), "05 Mar 93 14:07:09"));
  OpenIt();
  BankRecord r;
  bank.ReadRecord(1, r);
  EXPECT_EQ(r.Name(), "");
  EXPECT_FALSE(r.NameEquals(""));
}

TEST_F(BankFileTest, PositionMovesLikeATypedFile) {
  Store(Header() + Bytes(Account("Ann", 1)));
  OpenIt();
  EXPECT_EQ(bank.RecordCount(), 2);
  EXPECT_EQ(bank.Position(), 0);
  BankRecord r;
  bank.Read(r);
  bank.Read(r);
  EXPECT_EQ(bank.Position(), 2);
  EXPECT_THROW(bank.Read(r), ProgramExit);  // nothing behind the last record
  EXPECT_THROW(bank.Seek(3), ProgramExit);  // no gaps
  EXPECT_EQ(bank.Append(Account("Bob", 2)), 2);
  EXPECT_EQ(bank.Position(), 3);
  EXPECT_EQ(bank.RecordCount(), 3);
  bank.Seek(1);
  bank.Write(Account("Al", 3));  // in place
  EXPECT_EQ(Stored(), Header() + Bytes(Account("Al", 3)) + Bytes(Account("Bob", 2)));
}

TEST_F(BankFileTest, OpenAndCreate) {
  EXPECT_FALSE(bank.Open(Path()));
  EXPECT_FALSE(bank.IsOpen());
  BankRecord header;
  header.SetName(kBanner);
  header.SetLastVisit("05 Jan 94 14:03:09");
  bank.Create(dir / "HORASAFE.DAT", header);
  EXPECT_TRUE(bank.IsOpen());
  EXPECT_EQ(bank.RecordCount(), 1);
  EXPECT_EQ(bank.Position(), 0);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), Bytes(header));
  // Failures other than the open end the program.
  BankFile nowhere;
  EXPECT_THROW(nowhere.Create(dir / "no-such-dir/Horasafe.Dat", header), ProgramExit);
}

TEST_F(BankFileTest, FindAccountComparesTheNameExactly) {
  Store(Header() +                                                             // record 0
        RawRecord(std::string("John Smith\0old", 14), "05 Mar 93 14:07:09") +  // 1
        RawRecord("JOHN SMITH", "05 Mar 93 14:07:09") +                        // 2
        RawRecord(std::string(36, 'J'), "05 Mar 93 14:07:09") +                // 3: no NUL
        RawRecord(kBanner, "05 Mar 93 14:07:09") +                             // 4
        RawRecord("John Smith", "06 Mar 93 14:07:09"));                        // 5: a second one
  OpenIt();
  struct Case {
    std::string name;
    int found_at;  // 0: no match
  };
  const Case cases[] = {
      {"John Smith", 1},  // the first of two, bytes after the NUL do not count
      {"JOHN SMITH", 2},  // letter case counts
      {"john smith", 0},
      {"John", 0},  // a prefix is not the name
      {"John Smith ", 0},
      {std::string(36, 'J'), 0},  // a field without a NUL holds no name
      {std::string(35, 'J'), 0},
      {"", 0},
      {kBanner, 4},  // the header record is never an account
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankRecord account;
    const bool found = bank.FindAccount(c.name, account);
    EXPECT_EQ(found, c.found_at != 0);
    if (found) {
      EXPECT_EQ(bank.Position(), c.found_at + 1);  // just behind the account
      EXPECT_EQ(account.Name(), c.name);
    } else {
      EXPECT_EQ(bank.Position(), bank.RecordCount());
    }
  }
}

// The search the door made before it read in blocks: one record a read from
// record 0, the header record skipped.
// An account found before is read again at its record while it is still
// there, whatever stands before it; moved or gone, it is searched for by
// name from record 0 on.
TEST_F(BankFileTest, FindAccountAgainReadsTheRecordWhereTheAccountWasFound) {
  Store(Header() + RawRecord("John Smith", "05 Mar 93 14:07:09", {.balance = 1}) +
        RawRecord("Mary Jones", "05 Mar 93 14:07:09", {.balance = 2}) +
        RawRecord(std::string(36, 'J'), "05 Mar 93 14:07:09", {.balance = 3}) +
        RawRecord("Ann Lee", "05 Mar 93 14:07:09", {.balance = 4}) +
        RawRecord("John Smith", "05 Mar 93 14:07:09", {.balance = 5}));
  OpenIt();
  struct Case {
    std::int32_t number;
    std::string name;
    std::int32_t found_at;  // 0: not found
  };
  const Case cases[] = {
      {5, "John Smith", 5},   // still there: the earlier one of that name is not looked at
      {2, "John Smith", 1},   // another account there: the first of the name
      {4, "Mary Jones", 2},   // moved
      {0, "John Smith", 1},   // the header record is never the account
      {6, "Ann Lee", 4},      // beyond the end
      {-1, "Ann Lee", 4},     // no record number yet
      {3, "", 3},             // a damaged name (no NUL: it reads as empty), at its record
      {4, "Gone Caller", 0},  // gone
      {1, "", 0},             // elsewhere, no search finds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + c.name);
    std::int32_t number = c.number;
    BankRecord account;
    const bool found = bank.FindAccountAgain(number, c.name, account);
    EXPECT_EQ(found, c.found_at != 0);
    if (!found) continue;
    EXPECT_EQ(number, c.found_at);
    EXPECT_EQ(bank.Position(), c.found_at + 1);  // just behind the account
    EXPECT_EQ(account.Balance(), c.found_at);
  }
}

struct SearchResult {
  bool found = false;
  BankRecord account;
  std::int32_t position = 0;
};

SearchResult SearchRecordByRecord(BankFile& bank, const std::string& name, const BankRecord& account_before) {
  SearchResult r{false, account_before, 0};
  bank.Seek(0);
  const std::int32_t count = bank.RecordCount();
  while (bank.Position() < count && !r.found) {
    bank.Read(r.account);
    r.found = bank.Position() > 1 && r.account.NameEquals(name);
  }
  r.position = bank.Position();
  return r;
}

// A bank file of `records` whole records (the header record counted): account
// n is "Caller n" with the balance n, and some carry bytes after the name's
// NUL. `names` gives some accounts another name; `tail` follows the last
// record.
std::string GeneratedBankFile(int records, const std::vector<std::pair<int, std::string>>& names,
                              const std::string& tail) {
  std::string bytes = records > 0 ? Header(3) : "";
  for (int n = 1; n < records; ++n) {
    std::string name = "Caller " + std::to_string(n);
    for (const auto& [at, other] : names) {
      if (at == n) name = other;
    }
    if (n % 7 == 0) name += std::string("\0old", 4);
    bytes +=
        RawRecord(name, "05 Mar 93 14:07:09",
                  {.balance = n % 30000, .today_net = n % 60, .activity = static_cast<unsigned>(n % 256), .priv = 2});
  }
  return bytes + tail;
}

TEST_F(BankFileTest, FindAccountInBlocksFindsWhatTheRecordByRecordSearchFinds) {
  // A block is 1024 records: record 0 to 1023 come in the first read.
  struct Case {
    const char* what;
    int records;
    std::vector<std::pair<int, std::string>> names;
    std::string tail;
    std::string name;
    int found_at;  // 0: no match
  };
  const std::string tail_name("Tail Caller\0", 12);
  const Case cases[] = {
      {"in the first block", 3000, {}, "", "Caller 5", 5},
      {"last of the first block", 3000, {}, "", "Caller 1023", 1023},
      {"first of the second block", 3000, {}, "", "Caller 1024", 1024},
      {"second of the second block", 3000, {}, "", "Caller 1025", 1025},
      {"in a later block", 3000, {}, "", "Caller 2500", 2500},
      {"the last record", 3000, {}, "", "Caller 2999", 2999},
      {"the last record, the file two whole blocks", 2048, {}, "", "Caller 2047", 2047},
      {"bytes after the NUL do not count", 3000, {}, "", "Caller 2002", 2002},
      {"no match", 3000, {}, "", "Caller 3000", 0},
      {"no match, the file two whole blocks", 2048, {}, "", "Nobody", 0},
      {"the first of two, across a block", 3000, {{1023, "Twin"}, {1024, "Twin"}}, "", "Twin", 1023},
      {"the first of two, blocks apart", 3000, {{1500, "Twin"}, {2900, "Twin"}}, "", "Twin", 1500},
      {"only a prefix of the name", 3000, {{1200, "Caller 12000"}}, "", "Caller 1200", 0},
      {"the name is a prefix", 3000, {}, "", "Caller 12001", 0},
      {"letter case counts", 3000, {}, "", "caller 1500", 0},
      {"a name with the NUL and the bytes after it", 3000, {}, "", std::string("Caller 7\0old", 12), 0},
      {"the longest name", 3000, {{2222, std::string(35, 'L')}}, "", std::string(35, 'L'), 2222},
      {"a field without a NUL", 3000, {{2101, std::string(36, 'M')}}, "", std::string(35, 'M'), 0},
      {"an empty name", 3000, {{1600, ""}}, "", "", 1600},
      {"the header's banner", 3000, {}, "", kBanner, 0},
      {"the banner as an account's name", 3000, {{1800, kBanner}}, "", kBanner, 1800},
      {"a partial tail is no record", 3000, {}, tail_name, "Tail Caller", 0},
      {"the last whole record before a partial tail", 1025, {}, tail_name, "Caller 1024", 1024},
      {"a partial tail after one whole block", 1024, {}, tail_name, "Tail Caller", 0},
      {"only the header record", 1, {}, "", kBanner, 0},
      {"only the header record and a partial tail", 1, {}, tail_name, "Tail Caller", 0},
      {"an empty file", 0, {}, "", kBanner, 0},
  };
  BankRecord account_before;
  std::memset(account_before.data(), 0xEE, BankRecord::size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(GeneratedBankFile(c.records, c.names, c.tail));
    OpenIt();
    const SearchResult expected = SearchRecordByRecord(bank, c.name, account_before);
    ASSERT_EQ(expected.found, c.found_at != 0);
    if (expected.found) {
      ASSERT_EQ(expected.position, c.found_at + 1);
    }
    // The search starts from record 0 wherever the file stands.
    bank.Seek(bank.RecordCount() / 2);
    BankRecord account = account_before;
    EXPECT_EQ(bank.FindAccount(c.name, account), expected.found);
    EXPECT_EQ(Bytes(account), Bytes(expected.account));
    EXPECT_EQ(bank.Position(), expected.position);
    bank.Close();
  }
}

TEST_F(BankFileTest, HeaderUpdateAfterPass) {
  struct Case {
    int count_before;
    int count_after;
    bool takes_last_visit;
  };
  const Case cases[] = {
      {0, 1, true}, {1, 2, false}, {-3, -2, true}, {31999, 32000, false}, {32000, 32000, false},
  };
  BankRecord account = Account("Ann", 5);
  account.data()[36 + 18] = 'z';  // the 19th byte goes along with the date
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count_before);
    // An old header: a longer banner, byte 35 set, hidden and marked.
    std::string header =
        RawRecord("HoraSafe v1.00 of the old bank door", "01 Jan 93 00:00:00", {.balance = c.count_before});
    header[35] = 'Q';
    header[62] = 1;
    header[63] = 1;
    Store(header + Bytes(account));
    OpenIt();
    bank.UpdateHeaderAfterPass(kBanner, account);
    EXPECT_EQ(bank.Position(), 1);
    std::string expected = header;
    expected.replace(0, 35, std::string(35, '\0'));
    expected.replace(0, 14, kBanner);
    expected[55] = static_cast<char>(c.count_after & 0xFF);
    expected[56] = static_cast<char>((c.count_after >> 8) & 0xFF);
    if (c.takes_last_visit) expected.replace(36, 19, Bytes(account).substr(36, 19));
    expected[62] = 0;
    EXPECT_EQ(Stored(), expected + Bytes(account));
    bank.Close();
  }
}

TEST_F(BankFileTest, HeaderUpdateAfterTransfer) {
  for (const int count : {0, 5}) {
    SCOPED_TRACE(count);
    std::string header = Header(count);
    header[62] = 1;
    Store(header);
    OpenIt();
    bank.UpdateHeaderAfterTransfer(kBanner, "07 Apr 94 10:11:12");
    BankRecord r;
    bank.ReadRecord(0, r);
    EXPECT_EQ(r.Balance(), count + 1);
    EXPECT_EQ(r.LastVisit(), count == 0 ? "07 Apr 94 10:11:12" : "01 Jan 93 00:00:00");
    EXPECT_EQ(r.Hidden(), 1);  // a transfer leaves the hidden mark
    bank.Close();
  }
}

// A bank file of a header and four accounts in a sub-directory, named the
// DOS way.
class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_bytes = Header(7);
    for (const char* name : {"Ann", "Bob", "Cy", "Di"}) old_bytes += Bytes(Account(name, 1));
    dir.Write("bank/Horasafe.Dat", old_bytes);
    chmod((dir / "bank/Horasafe.Dat").c_str(), 0660);
    // The new order: Di, Ann, Cy (Bob deleted).
    new_bytes = old_bytes.substr(0, 64) + old_bytes.substr(std::size_t{4} * 64, 64) + old_bytes.substr(64, 64) +
                old_bytes.substr(std::size_t{3} * 64, 64);
  }
  std::string DosName() const { return dir.path().string() + "\\BANK\\horasafe.dat"; }
  std::string Stored() const { return dir.Read("bank/Horasafe.Dat"); }

  ScratchDir dir;
  std::string old_bytes;
  std::string new_bytes;
  const std::vector<std::int32_t> order{4, 1, 3};
};

TEST_F(RewriteTest, HeaderFirstThenTheGivenOrder) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(DosName()));
  std::vector<RewriteStep> steps;
  std::vector<std::string> beside;  // the bank file's folder when the temporary file was made
  bank.SetRewriteHook([&](RewriteStep s) {
    steps.push_back(s);
    if (s == RewriteStep::TempCreated) beside = Names(dir.path() / "bank");
  });
  bank.Seek(2);
  bank.RewriteThrough("HoraSafe.Tmp", order);
  EXPECT_EQ(Stored(), new_bytes);
  EXPECT_EQ(bank.Position(), 0);
  EXPECT_EQ(bank.RecordCount(), 4);
  // The temporary file was made beside the bank file, under its name and six
  // characters more, and became it.
  ASSERT_EQ(beside.size(), 2u);
  EXPECT_EQ(beside[1], "Horasafe.Dat");
  EXPECT_TRUE(beside[0].starts_with("HoraSafe.Tmp.") && beside[0].size() == 19) << beside[0];
  EXPECT_EQ(Names(dir.path() / "bank"), (std::vector<std::string>{"Horasafe.Dat"}));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"bank"}));
  struct stat st {};
  ASSERT_EQ(stat((dir / "bank/Horasafe.Dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  // The new file is complete on disk before it takes the name.
  using S = RewriteStep;
  const std::vector<RewriteStep> expected{S::TempCreated,      S::RecordWritten, S::RecordWritten, S::RecordWritten,
                                          S::RecordWritten,    S::TempFlushed,   S::TempLocked,    S::Replaced,
                                          S::DirectoryFlushed, S::Reopened};
  EXPECT_EQ(steps, expected);
  // The reopened file is the new one.
  BankRecord r;
  bank.Read(r);
  bank.Read(r);
  EXPECT_EQ(r.Name(), "Di");
}

// Whether another process is kept from a shared lock on the file at the
// path now: a child opens the name afresh and asks without waiting.
bool LockedAgainstOthers(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) _exit(2);
    struct flock want {};
    want.l_type = F_RDLCK;
    want.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &want) == 0) _exit(1);
    _exit(errno == EAGAIN || errno == EACCES ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "child status " << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Under the exclusive lock the file at the bank file's name is locked at
// every step from the rename on: no other program gets into the new file
// before the rewrite has let it go.
TEST_F(RewriteTest, TheFileAtTheNameStaysLockedFromTheRenameOn) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(DosName()));
  const std::string path = dir / "bank/Horasafe.Dat";
  std::vector<RewriteStep> unlocked;
  bank.SetRewriteHook([&](RewriteStep s) {
    if (s >= RewriteStep::Replaced && !LockedAgainstOthers(path)) unlocked.push_back(s);
  });
  {
    const BankLock lock = bank.Lock(LockKind::Exclusive);
    bank.RewriteThrough("HoraSafe.Tmp", order);
    EXPECT_TRUE(unlocked.empty()) << "unlocked after step " << static_cast<int>(unlocked.front());
    EXPECT_TRUE(LockedAgainstOthers(path));
    // The file the program holds is the new one, and its writes go there.
    bank.WriteRecord(1, Account("Eve", 5));
    EXPECT_EQ(Stored().substr(64, 64), Bytes(Account("Eve", 5)));
  }
  EXPECT_FALSE(LockedAgainstOthers(path));
}

// A rewrite that cannot give the new file the bank file's owner and group
// (run by another user than the owner, who may write the file and its
// folder) replaces nothing and says why.
TEST_F(RewriteTest, ANewFileThatCannotTakeTheOwnersNameReplacesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the rewrite as another user than the file's owner";
  const std::string path = dir / "bank/Horasafe.Dat";
  ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "bank").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::close(report[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    std::string said = "the rewrite went through";
    try {
      BankFile bank;
      if (!bank.Open(DosName())) _exit(4);
      const BankLock lock = bank.Lock(LockKind::Exclusive);
      bank.RewriteThrough("HoraSafe.Tmp", order);
    } catch (const ProgramExit& end) {
      said = end.report();
    }
    (void)!::write(report[1], said.data(), said.size());
    _exit(0);
  }
  ::close(report[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_TRUE(said.starts_with("Runtime error 101: bank data file ")) << said;
  EXPECT_NE(said.find(": cannot give the temporary file "), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with(" its owner (user 0, group 0), so it is not replaced: Operation not permitted")) << said;
  EXPECT_EQ(Stored(), old_bytes);
  EXPECT_EQ(Names(dir.path() / "bank"), (std::vector<std::string>{"Horasafe.Dat"}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

TEST_F(RewriteTest, AppendedRecordsFollowTheHeader) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(DosName()));
  // A stale temporary file from a broken-off run is neither taken up nor
  // emptied: it is no business of this rewrite.
  dir.Write("bank/Bankfile.Tmp", std::string(500, 'x'));
  BankRewrite rewrite = bank.BeginRewrite("Bankfile.Tmp");
  BankRecord r;
  for (const std::int32_t n : order) {
    bank.ReadRecord(n, r);
    rewrite.Append(r);
  }
  EXPECT_EQ(Stored(), old_bytes);  // untouched until the commit
  rewrite.Commit();
  EXPECT_EQ(Stored(), new_bytes);
  EXPECT_EQ(dir.Read("bank/Bankfile.Tmp"), std::string(500, 'x'));
  EXPECT_EQ(Names(dir.path() / "bank"), (std::vector<std::string>{"Bankfile.Tmp", "Horasafe.Dat"}));
  EXPECT_THROW(rewrite.Commit(), ProgramExit);
  EXPECT_THROW(bank.RewriteThrough("Bankfile.Tmp", {0, 1}), ProgramExit);  // record 0 is not an account
}

// The temporary file is always a new one: a bank file that bears the name
// a temporary file begins with is rewritten like any other.
TEST_F(RewriteTest, ABankFileNamedLikeItsTemporaryFileIsRewritten) {
  dir.Write("bank/Bankfile.Tmp", old_bytes);
  BankFile bank;
  ASSERT_TRUE(bank.Open(dir / "bank/Bankfile.Tmp"));
  bank.RewriteThrough("BANKFILE.TMP", order);
  EXPECT_EQ(dir.Read("bank/Bankfile.Tmp"), new_bytes);
  EXPECT_EQ(Stored(), old_bytes);
  EXPECT_EQ(Names(dir.path() / "bank"), (std::vector<std::string>{"Bankfile.Tmp", "Horasafe.Dat"}));
}

// Breaks the rewrite off at the k-th step, by the process being killed there
// or by a failure there, and tells whether the rewrite got that far.
enum class BreakOff { Kill, Failure };

bool RewriteBrokenOffAt(const std::string& dos_name, const std::vector<std::int32_t>& order, int k, BreakOff how) {
  auto rewrite = [&] {
    BankFile bank;
    if (!bank.Open(dos_name)) throw ProgramExit(1, "cannot open");
    int step = 0;
    bool reached = false;
    bank.SetRewriteHook([&](RewriteStep) {
      if (++step != k) return;
      reached = true;
      if (how == BreakOff::Kill) raise(SIGKILL);
      throw ProgramExit(1, "broken off");
    });
    try {
      bank.RewriteThrough("HoraSafe.Tmp", order);
    } catch (const ProgramExit&) {
      if (!reached) throw;
    }
    return reached;
  };
  if (how == BreakOff::Failure) return rewrite();
  const pid_t child = fork();
  if (child == 0) {
    try {
      _exit(rewrite() ? 1 : 0);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return false;
}

TEST_F(RewriteTest, BrokenOffAtAnyStepLeavesTheOldFileOrTheNewOne) {
  for (const BreakOff how : {BreakOff::Kill, BreakOff::Failure}) {
    bool new_seen = false;
    int k = 1;
    for (;; ++k) {
      SCOPED_TRACE("step " + std::to_string(k) + (how == BreakOff::Kill ? " killed" : " failed"));
      dir.Write("bank/Horasafe.Dat", old_bytes);
      const bool broken_off = RewriteBrokenOffAt(DosName(), order, k, how);
      const std::string now = Stored();
      EXPECT_TRUE(now == old_bytes || now == new_bytes) << "size " << now.size();
      // A failure takes its temporary file away; a killed program can leave
      // one, which the next rewrite does not use.
      for (const std::string& name : Names(dir.path() / "bank")) {
        if (name == "Horasafe.Dat") continue;
        EXPECT_EQ(how, BreakOff::Kill) << name << " was left";
        EXPECT_TRUE(name.starts_with("HoraSafe.Tmp.")) << name;
        std::filesystem::remove(dir.path() / "bank" / name);
      }
      // Once the new file has been seen, the old one never comes back.
      if (now == new_bytes) new_seen = true;
      if (new_seen) {
        EXPECT_EQ(now, new_bytes);
      }
      if (!broken_off) break;
    }
    EXPECT_TRUE(new_seen);
    EXPECT_EQ(k, 11);  // ten steps, and one run that went through
  }
}

// What another program may have put in the bank file's folder under the
// names a rewrite and the creation once used: a link to a file elsewhere, a
// link to a name elsewhere where nothing stands, a plain file. None of it is
// opened: the file elsewhere keeps its bytes and its access rights, nothing
// is made where the dangling link points, what stands under the name stays
// as it was, and the bank data file comes out as it must with no other file
// left beside it.
TEST_F(RewriteTest, WhatStandsUnderTheOldTemporaryNamesIsLeftAlone) {
  enum class Run { Sort, Deletion, Creation };
  enum class Planted { LinkToAFileElsewhere, LinkToNothingElsewhere, PlainFile };
  struct RunCase {
    const char* what;
    Run run;
    std::string name;  // the name it once used
  };
  const RunCase runs[] = {
      {"a sort", Run::Sort, "HoraSafe.Tmp"},
      {"a deletion pass", Run::Deletion, "Bankfile.Tmp"},
      {"the creation", Run::Creation, "Horasafe.Dat.new" + std::to_string(::getpid())},
  };
  struct PlantedCase {
    const char* what;
    Planted planted;
  };
  const PlantedCase planted_cases[] = {{"a link to a file elsewhere", Planted::LinkToAFileElsewhere},
                                       {"a link to nothing elsewhere", Planted::LinkToNothingElsewhere},
                                       {"a plain file", Planted::PlainFile}};
  BankRecord header;
  header.SetName(kBanner);
  header.SetLastVisit("05 Jan 94 14:03:09");
  const std::string precious = "root:x:0:0:root:/root:/bin/sh\n";
  for (const RunCase& run : runs) {
    for (const PlantedCase& planted : planted_cases) {
      SCOPED_TRACE(std::string(run.what) + ", " + planted.what + " as " + run.name);
      ScratchDir board;
      ScratchDir elsewhere;
      elsewhere.Write("passwd", precious);
      ASSERT_EQ(chmod((elsewhere / "passwd").c_str(), 0600), 0);
      std::filesystem::create_directories(board.path() / "bank");
      const std::filesystem::path under_the_name = board.path() / "bank" / run.name;
      std::filesystem::path link_text;
      switch (planted.planted) {
        case Planted::LinkToAFileElsewhere: link_text = elsewhere / "passwd"; break;
        case Planted::LinkToNothingElsewhere: link_text = elsewhere / "shadow"; break;
        case Planted::PlainFile: board.Write("bank/" + run.name, "left by a crash"); break;
      }
      if (!link_text.empty()) std::filesystem::create_symlink(link_text, under_the_name);
      if (run.run != Run::Creation) {
        board.Write("bank/Horasafe.Dat", old_bytes);
        ASSERT_EQ(chmod((board / "bank/Horasafe.Dat").c_str(), 0660), 0);
      }

      BankFile bank;
      std::string expected = new_bytes;
      switch (run.run) {
        case Run::Sort:
          ASSERT_TRUE(bank.Open(board / "bank/Horasafe.Dat"));
          bank.RewriteThrough("HoraSafe.Tmp", order);
          break;
        case Run::Deletion: {
          ASSERT_TRUE(bank.Open(board / "bank/Horasafe.Dat"));
          BankRewrite rewrite = bank.BeginRewrite("Bankfile.Tmp");
          BankRecord r;
          for (const std::int32_t n : order) {
            bank.ReadRecord(n, r);
            rewrite.Append(r);
          }
          rewrite.Commit();
          break;
        }
        case Run::Creation:
          bank.Create(board / "bank/Horasafe.Dat", header);
          expected = Bytes(header);
          break;
      }

      EXPECT_EQ(board.Read("bank/Horasafe.Dat"), expected);
      EXPECT_FALSE(std::filesystem::is_symlink(board.path() / "bank/Horasafe.Dat"));
      if (run.run != Run::Creation) {
        EXPECT_EQ(ModeOf(board / "bank/Horasafe.Dat"), 0660u);
      }
      EXPECT_EQ(elsewhere.Read("passwd"), precious);
      EXPECT_EQ(ModeOf(elsewhere / "passwd"), 0600u);
      EXPECT_EQ(Names(elsewhere.path()), (std::vector<std::string>{"passwd"}));
      if (link_text.empty()) {
        EXPECT_EQ(board.Read("bank/" + run.name), "left by a crash");
      } else {
        ASSERT_TRUE(std::filesystem::is_symlink(under_the_name));
        EXPECT_EQ(std::filesystem::read_symlink(under_the_name), link_text);
      }
      std::vector<std::string> left{"Horasafe.Dat", run.name};
      std::sort(left.begin(), left.end());
      EXPECT_EQ(Names(board.path() / "bank"), left);
    }
  }
}

// One bank for several boards: the bank data file is a symbolic link to a
// file in another folder. A rewrite replaces that file, in its own folder and
// with its access rights; the link stays the same link, now to the new file,
// which the program that rewrote it and another node both use afterwards,
// and no temporary file is left in any of the folders.
TEST_F(RewriteTest, ABankFileThatIsALinkStaysOneToTheNewFile) {
  struct Case {
    const char* what;
    bool absolute;
    bool through_a_second_link;  // bank/Horasafe.Dat -> node/Node.Dat -> shared/Bank.Dat
  };
  const Case cases[] = {
      {"a relative link", false, false}, {"an absolute link", true, false}, {"a link to a link", false, true}};
  for (const Case& c : cases) {
    for (const char* temp_name : {"HoraSafe.Tmp", "Bankfile.Tmp"}) {
      SCOPED_TRACE(std::string(c.what) + ", through " + temp_name);
      ScratchDir board;
      board.Write("shared/Bank.Dat", old_bytes);
      ASSERT_EQ(chmod((board / "shared/Bank.Dat").c_str(), 0640), 0);
      std::filesystem::create_directories(board.path() / "bank");
      const std::filesystem::path to_shared =
          c.absolute ? std::filesystem::path(board / "shared/Bank.Dat") : std::filesystem::path("../shared/Bank.Dat");
      const std::filesystem::path bank_link = c.through_a_second_link ? "../node/Node.Dat" : to_shared;
      if (c.through_a_second_link) {
        std::filesystem::create_directories(board.path() / "node");
        std::filesystem::create_symlink(to_shared, board.path() / "node/Node.Dat");
      }
      std::filesystem::create_symlink(bank_link, board.path() / "bank/Horasafe.Dat");

      BankFile bank;
      ASSERT_TRUE(bank.Open(board.path().string() + "\\BANK\\horasafe.dat"));
      BankFile other_node;
      ASSERT_TRUE(other_node.Open(board / "bank/Horasafe.Dat"));
      {
        const BankLock lock = bank.Lock(LockKind::Exclusive);
        bank.RewriteThrough(temp_name, order);
      }

      ASSERT_TRUE(std::filesystem::is_symlink(board.path() / "bank/Horasafe.Dat"));
      EXPECT_EQ(std::filesystem::read_symlink(board.path() / "bank/Horasafe.Dat"), bank_link);
      if (c.through_a_second_link) {
        ASSERT_TRUE(std::filesystem::is_symlink(board.path() / "node/Node.Dat"));
        EXPECT_EQ(std::filesystem::read_symlink(board.path() / "node/Node.Dat"), to_shared);
        EXPECT_EQ(Names(board.path() / "node"), (std::vector<std::string>{"Node.Dat"}));
      }
      EXPECT_EQ(board.Read("shared/Bank.Dat"), new_bytes);
      EXPECT_EQ(ModeOf(board / "shared/Bank.Dat"), 0640u);
      EXPECT_EQ(Names(board.path() / "shared"), (std::vector<std::string>{"Bank.Dat"}));
      EXPECT_EQ(Names(board.path() / "bank"), (std::vector<std::string>{"Horasafe.Dat"}));
      BankRecord r;
      bank.ReadRecord(1, r);
      EXPECT_EQ(r.Name(), "Di");
      const BankLock lock = other_node.Lock(LockKind::Shared);
      other_node.ReadRecord(1, r);
      EXPECT_EQ(r.Name(), "Di");
      EXPECT_EQ(other_node.RecordCount(), 4);
    }
  }
}

// A bank file that is a link to nothing: its file was taken away after the
// open, or the link was made a loop; or, for the creation, it pointed at
// nothing from the start. The rewrite and the creation say so, end with a
// write error and make no file, neither where the link points nor beside it.
TEST_F(RewriteTest, ALinkToNothingIsNeitherRewrittenNorCreatedThrough) {
  struct Case {
    const char* what;
    bool create;
    std::string link_text;  // what bank/Horasafe.Dat says when the run begins
    int error;
  };
  const Case cases[] = {
      {"a rewrite after the linked file was removed", false, "../shared/Bank.Dat", ENOENT},
      {"a rewrite after the link was made a loop", false, "Horasafe.Dat", ELOOP},
      {"the creation through a link to nothing", true, "../shared/Bank.Dat", ENOENT},
  };
  BankRecord header;
  header.SetName(kBanner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir board;
    std::filesystem::create_directories(board.path() / "bank");
    std::filesystem::create_directories(board.path() / "shared");
    const std::string link = board / "bank/Horasafe.Dat";
    BankFile bank;
    std::string report;
    if (c.create) {
      std::filesystem::create_symlink(c.link_text, link);
      ASSERT_FALSE(bank.Open(link));
      try {
        bank.Create(link, header);
      } catch (const ProgramExit& end) {
        EXPECT_EQ(end.code(), kDiskWriteError);
        report = end.report();
      }
    } else {
      board.Write("shared/Bank.Dat", old_bytes);
      std::filesystem::create_symlink("../shared/Bank.Dat", link);
      ASSERT_TRUE(bank.Open(link));
      std::filesystem::remove(board.path() / "shared/Bank.Dat");
      if (c.link_text != "../shared/Bank.Dat") {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(c.link_text, link);
      }
      try {
        bank.RewriteThrough("HoraSafe.Tmp", order);
      } catch (const ProgramExit& end) {
        EXPECT_EQ(end.code(), kDiskWriteError);
        report = end.report();
      }
    }
    EXPECT_EQ(report, "Runtime error 101: bank data file " + link + ": is a symbolic link to " + c.link_text +
                          " that cannot be followed: " + std::strerror(c.error));
    EXPECT_EQ(Names(board.path() / "shared"), std::vector<std::string>{});
    EXPECT_EQ(Names(board.path() / "bank"), (std::vector<std::string>{"Horasafe.Dat"}));
    EXPECT_EQ(std::filesystem::read_symlink(link), c.link_text);
  }
}

TEST_F(BankFileTest, PartialRecordAtTheEndIsKept) {
  const std::string tail = "0123456789";
  const std::string ann = Bytes(Account("Ann", 1));
  const std::string bob = Bytes(Account("Bob", 2));
  Store(Header() + ann + bob + tail);
  OpenIt();
  EXPECT_EQ(bank.RecordCount(), 3);
  EXPECT_EQ(bank.PartialTailBytes(), 10);

  // The whole records read and write as usual.
  BankRecord account;
  ASSERT_TRUE(bank.FindAccount("Bob", account));
  EXPECT_FALSE(bank.FindAccount("Cy", account));
  EXPECT_EQ(bank.Position(), 3);
  bank.WriteRecord(2, Account("Bob", 9));
  EXPECT_EQ(Stored(), Header() + ann + Bytes(Account("Bob", 9)) + tail);

  // Nothing is written over the stray bytes.
  EXPECT_THROW(bank.Append(Account("Cy", 3)), ProgramExit);
  EXPECT_EQ(Stored(), Header() + ann + Bytes(Account("Bob", 9)) + tail);

  // A rewrite carries them to the end of the new file.
  bank.RewriteThrough("HoraSafe.Tmp", {2, 1});
  EXPECT_EQ(Stored(), Header() + Bytes(Account("Bob", 9)) + ann + tail);
  EXPECT_EQ(bank.PartialTailBytes(), 10);
}

TEST_F(BankFileTest, MoreRecordsThanRecordNumbersReachIsRefused) {
  // Sparse files: their size, not their disk use. 2^31 - 1 records is the
  // most a record number reaches; one more is no longer read as a count cut
  // to 32 bits.
  struct Case {
    std::int64_t records;
    bool refused;
  };
  const Case cases[] = {{std::int64_t{1} << 31, true}, {(std::int64_t{1} << 31) - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    Store(Header());
    ASSERT_EQ(::truncate(Path().c_str(), c.records * 64), 0);
    BankFile big;
    ASSERT_TRUE(big.Open(Path()));
    if (!c.refused) {
      EXPECT_EQ(big.RecordCount(), c.records);
      continue;
    }
    try {
      (void)big.RecordCount();
      ADD_FAILURE() << "the record count was taken";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.code(), kDiskReadError);
      EXPECT_EQ(end.report(), "Runtime error 100: bank data file " + Path() +
                                  ": holds 2147483648 records, more than 2147483647 a bank data file may hold");
    }
    BankRecord account;
    EXPECT_THROW((void)big.FindAccount("Ann", account), ProgramExit);
  }
}

}  // namespace
}  // namespace horasafe
