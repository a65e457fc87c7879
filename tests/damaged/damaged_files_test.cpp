// Damaged, strange and full files under the built programs: a bank data
// file of odd length, of garbage, with names that hold no NUL or without its
// header record; host user files that are empty, cut short or whose size
// byte does not fit them; a pipe, a folder or /dev/zero where a data or text
// file belongs; a disk that fills during an append or a rewrite. Each row
// lays the files out, runs build/HoraSafe (the door, /E, /S or /D#) or
// build/VEDIRA for a few seconds at most, and says what the run must show,
// how it must end and what the files must hold afterwards: unless a row
// names a file as changed, every file is as it was, byte for byte.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/damaged/damaged_run.hpp"
#include "tests/support/door_call.hpp"

namespace horasafe::testing {
namespace {

// ---------------------------------------------------------------------------
// The files

using Setup = std::function<void(const ScratchDir&)>;

Setup Put(const std::string& name, const std::string& bytes) {
  return [name, bytes](const ScratchDir& dir) { dir.Write(name, bytes); };
}
Setup Pipe(const std::string& name) {
  return [name](const ScratchDir& dir) { ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0); };
}
Setup Folder(const std::string& name) {
  return [name](const ScratchDir& dir) { std::filesystem::create_directory(dir.path() / name); };
}
// A file that never ends.
Setup Endless(const std::string& name) {
  return [name](const ScratchDir& dir) { std::filesystem::create_symlink("/dev/zero", dir.path() / name); };
}
// A symbolic link under the name, to the target as written (relative to the
// link's folder).
Setup Link(const std::string& name, const std::string& target) {
  return [name, target](const ScratchDir& dir) { std::filesystem::create_symlink(target, dir.path() / name); };
}
// A symbolic link under the name to the absolute path of a name of the
// scratch folder.
Setup LinkTo(const std::string& name, const std::string& target) {
  return [name, target](const ScratchDir& dir) {
    std::filesystem::create_symlink(dir.path() / target, dir.path() / name);
  };
}
Setup Mode(const std::string& name, mode_t mode) {
  return [name, mode](const ScratchDir& dir) { ASSERT_EQ(chmod((dir / name).c_str(), mode), 0); };
}
Setup All(const std::vector<Setup>& parts) {
  return [parts](const ScratchDir& dir) {
    for (const Setup& part : parts) part(dir);
  };
}

constexpr char kCfg[] = "Horasafe.Cfg";
constexpr char kUsers[] = "USER.BBS";
const std::string kTail = "\x01tail";  // bytes after the last whole record

// Bytes 1 to 255 in a fixed order: records of garbage whose text fields
// hold no NUL.
std::string Garbage(std::size_t bytes) {
  std::string g(bytes, '\0');
  std::uint32_t x = 12345;
  for (char& c : g) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>((x >> 16) % 255 + 1);
  }
  return g;
}

// Bank data files for the door: the caller John Smith has no account, or has
// one of 50 minutes.
std::string BankWithoutJohn() {
  return HeaderBytes(3) + BankRecordBytes("Ann Smith", 30) + BankRecordBytes("Bob Jones", 20);
}
std::string BankWithJohn() { return BankWithoutJohn() + BankRecordBytes("John Smith", 50); }
// Two accounts out of name order.
std::string Unsorted() { return HeaderBytes(3) + BankRecordBytes("Cy Cole", 30) + BankRecordBytes("Al Adams", 20); }
Setup DoorFiles(const std::string& bank) { return All({Put(kBankFile, bank), Put(kUserFile, Caller().str())}); }

// VEDIRA's day: Ann Smith deposited 7 minutes, Bob Jones withdrew 5.
std::string DayBank(int ann_net = 7, int bob_net = -5) {
  return HeaderBytes(3) + BankRecordBytes("Ann Smith", 30, ann_net) + BankRecordBytes("Bob Jones", 20, bob_net);
}
std::string Users(int ann_on_today = 10, int bob_on_today = 30) {
  return UserBytes().Name("Sysop").str() + UserBytes().Name("Ann Smith").TimeOnToday(ann_on_today).str() +
         UserBytes().Name("Bob Jones").TimeOnToday(bob_on_today).str();
}
Setup VediraFiles(const std::string& bank, const std::string& users) {
  return All({Put(kBankFile, bank), Put(kUsers, users)});
}

// 36 name bytes without a NUL.
std::string NoNul(const std::string& text) {
  std::string name = text;
  name.resize(36, 'x');
  return name;
}

const std::string kDeposit = "D10\rQ";  // hot keys: D, 10 and Enter, then Q
const std::vector<std::string> kDoorLog = {std::string("/L") + kLog};

// ---------------------------------------------------------------------------
// What a run must show and leave

enum class Where { Screen, Errors, Log };

struct Seen {
  Where where;
  std::string text;
  bool absent;  // the text must not be there
};
Seen OnScreen(std::string text) { return {Where::Screen, std::move(text), false}; }
Seen NotOnScreen(std::string text) { return {Where::Screen, std::move(text), true}; }
Seen Reported(std::string text) { return {Where::Errors, std::move(text), false}; }
Seen Logged(std::string text) { return {Where::Log, std::move(text), false}; }

// The contents a row expects of the files it names as changed.
using Check = std::function<void(const Snapshot& before, const ScratchDir& dir, Findings& f)>;

Check FileIs(const std::string& name, const std::string& bytes) {
  return [name, bytes](const Snapshot&, const ScratchDir& dir, Findings& f) {
    f.Check(dir.Read(name) == bytes, name + " does not hold what it must");
  };
}
Check Both(const Check& a, const Check& b) {
  return [a, b](const Snapshot& before, const ScratchDir& dir, Findings& f) {
    a(before, dir, f);
    b(before, dir, f);
  };
}

// One row: the files laid out, the run, and what it must show, how it must
// end and what the files hold afterwards.
class Row {
 public:
  Row(std::string row_name, Program runs) : name(std::move(row_name)), program(runs) {}

  Row& Args(std::vector<std::string> a) { return Set(args, std::move(a)); }
  Row& Files(Setup s) { return Set(setup, std::move(s)); }
  Row& Keys(std::string k) { return Set(keys, std::move(k)); }
  // The file-size limit: the size of the file before the run plus delta.
  Row& Limit(const char* file, long delta) {
    limit_file = file;
    return Set(limit_delta, delta);
  }
  Row& Exit(int code) { return Set(exit_code, code); }
  Row& Shows(std::vector<Seen> s) { return Set(seen, std::move(s)); }
  // The files that may differ afterwards; the check says how.
  Row& Changes(std::vector<std::string> c) { return Set(changed, std::move(c)); }
  Row& Holds(Check c) { return Set(check, std::move(c)); }
  // A fault that waits for a change outside this test's reach: while the
  // row fails, it is skipped with this text and its findings.

  std::string name;
  Program program;
  std::vector<std::string> args;
  Setup setup;
  std::string keys;
  const char* limit_file = nullptr;
  long limit_delta = 0;
  int exit_code = 0;
  std::vector<Seen> seen;
  std::vector<std::string> changed;
  Check check;

 private:
  template <typename T, typename V>
  Row& Set(T& field, V&& value) {
    field = std::forward<V>(value);
    return *this;
  }
};
Row Door(std::string name) { return Row(std::move(name), Program::Door); }
Row Vedira(std::string name) { return Row(std::move(name), Program::Vedira); }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// ---------------------------------------------------------------------------
// Rows whose afterwards need more than "as it was"

// The names in a folder of the scratch folder, in order.
std::vector<std::string> NamesIn(const ScratchDir& dir, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path() / folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const ScratchDir& dir, const std::string& name) {
  struct stat st {};
  return ::lstat((dir / name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file of another folder that the programs must never write: the system's
// list of users, say, which only its owner may read.
const std::string kPrecious = "root:x:0:0:root:/root:/bin/sh\n";
Setup Precious() { return All({Put("elsewhere/passwd", kPrecious), Mode("elsewhere/passwd", 0600)}); }

// The link planted under `link` to `target` of the folder elsewhere/ is as
// it was, and so is what it points to: the file there with its bytes and its
// access rights, and no file made there.
Check PlantedLinkLeftAlone(const std::string& link, const std::string& target) {
  return [link, target](const Snapshot&, const ScratchDir& dir, Findings& f) {
    const std::filesystem::path at = dir.path() / link;
    f.Check(std::filesystem::is_symlink(at) && std::filesystem::read_symlink(at) == dir.path() / target,
            link + " is no longer the link it was");
    f.Check(dir.Read("elsewhere/passwd") == kPrecious, "elsewhere/passwd was written to");
    f.Check(ModeOf(dir, "elsewhere/passwd") == 0600, "elsewhere/passwd changed its access rights");
    f.Check(NamesIn(dir, "elsewhere") == std::vector<std::string>{"passwd"}, "a file was made in elsewhere/");
  };
}

// The bank data file is still the link to shared/Bank.Dat, which holds the
// bytes with its access rights, and no other file is in shared/.
Check SharedBankHolds(const std::string& bytes) {
  return [bytes](const Snapshot&, const ScratchDir& dir, Findings& f) {
    const std::filesystem::path link = dir.path() / kBankFile;
    f.Check(std::filesystem::is_symlink(link) && std::filesystem::read_symlink(link) == "shared/Bank.Dat",
            "the bank data file is no longer the link to shared/Bank.Dat");
    f.Check(dir.Read("shared/Bank.Dat") == bytes, "shared/Bank.Dat does not hold what it must");
    f.Check(ModeOf(dir, "shared/Bank.Dat") == 0640, "shared/Bank.Dat changed its access rights");
    f.Check(NamesIn(dir, "shared") == std::vector<std::string>{"Bank.Dat"}, "a file was left in shared/");
  };
}

// Nothing was made in shared/, where the bank data file's link points.
void NothingMadeInShared(const Snapshot&, const ScratchDir& dir, Findings& f) {
  f.Check(NamesIn(dir, "shared").empty(), "a file was made in shared/");
}

// The door booked the deposit of 10 on John Smith's account, record 3, and
// kept the bytes after the last whole record.
void JohnsDepositWithTheTail(const Snapshot& before, const ScratchDir& dir, Findings& f) {
  const std::string old = before.at(kBankFile).bytes;
  const std::string now = dir.Read(kBankFile);
  f.Check(now.size() == old.size(), "the bank data file changed its size");
  f.Check(now.ends_with(kTail), "the bytes after the last record are gone");
  f.Check(now.substr(kRecord, 2 * kRecord) == old.substr(kRecord, 2 * kRecord), "another account changed");
  f.Check(FieldOf(now, 3, kBalanceAt) == 60 && FieldOf(now, 3, kTodayNetAt) == 10, "the deposit is not booked");
  f.Check(FieldOf(now, 0, kBalanceAt) == 4, "the header's transfer count did not go up");
}

// A new account of 10 minutes for John Smith as record `n`, the records
// before it (the header aside) as they were.
Check NewAccountAt(std::size_t n) {
  return [n](const Snapshot& before, const ScratchDir& dir, Findings& f) {
    const std::string old = before.at(kBankFile).bytes;
    const std::string now = dir.Read(kBankFile);
    f.Check(now.size() == (n + 1) * kRecord, "the bank data file is not one record longer");
    if (now.size() != (n + 1) * kRecord) return;
    if (n > 1) {
      f.Check(now.substr(kRecord, (n - 1) * kRecord) == old.substr(kRecord, (n - 1) * kRecord), "an account changed");
    }
    f.Check(RecordOf(now, n).substr(0, 11) == std::string("John Smith\0", 11), "the new account is not John's");
    f.Check(FieldOf(now, n, kBalanceAt) == 10, "the new account does not hold the deposit");
    f.Check(RecordOf(now, 0).substr(0, 15) == std::string("HoraSafe v2.14\0", 15), "the header has no banner");
  };
}

// The caller's record after the deposit of 10: 35 minutes remain.
void CallerDeposited(const Snapshot&, const ScratchDir& dir, Findings& f) {
  f.Check(dir.Read(kUserFile) == Put16(Caller().str(), 110, 35), "the caller's record is not 10 minutes down");
}

// The header first as it was, and the same records after it in some order.
void SameRecordsReordered(const Snapshot& before, const ScratchDir& dir, Findings& f) {
  const std::string old = before.at(kBankFile).bytes;
  const std::string now = dir.Read(kBankFile);
  f.Check(now.size() == old.size() && RecordOf(now, 0) == RecordOf(old, 0), "the header or the size changed");
  std::vector<std::string> a;
  std::vector<std::string> b;
  for (std::size_t n = 1; n * kRecord < old.size(); ++n) a.push_back(RecordOf(old, n));
  for (std::size_t n = 1; n * kRecord < now.size(); ++n) b.push_back(RecordOf(now, n));
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  f.Check(a == b, "the records are not the same ones");
}

// Every account with its day's net minutes cleared, and nothing else
// changed: the header record is no account and stays as it was.
void EveryTodayNetCleared(const Snapshot& before, const ScratchDir& dir, Findings& f) {
  std::string expected = before.at(kBankFile).bytes;
  for (std::size_t at = kRecord; at + kRecord <= expected.size(); at += kRecord)
    expected = Put16(expected, at + kTodayNetAt, 0);
  f.Check(dir.Read(kBankFile) == expected, "more than the day's net minutes changed");
}

// The old lines of the log stay, and no more was added than the limit let in.
void LogKeptItsLines(const Snapshot& before, const ScratchDir& dir, Findings& f) {
  const std::string old = before.at(kLog).bytes;
  const std::string now = dir.Read(kLog);
  f.Check(now.starts_with(old) && now.size() <= old.size() + 10, "the log lost lines or grew past the limit");
}

// ---------------------------------------------------------------------------
// The table

std::vector<Row> BankDataFileRows() {
  return {
      // Odd length: the whole records are used, the stray bytes never
      // overwritten.
      Door("DoorOddLengthBankBooksOnAWholeRecordAndKeepsTheTail")
          .Args(kDoorLog)
          .Files(DoorFiles(BankWithJohn() + kTail))
          .Keys(kDeposit)
          .Exit(0)
          .Shows({Logged("BNK  Deposits 10 min.")})
          .Changes({kBankFile, kUserFile, kLog})
          .Holds(Both(JohnsDepositWithTheTail, CallerDeposited)),
      Door("DoorOddLengthBankAppendsNoAccountOverTheTail")
          .Args(kDoorLog)
          .Files(DoorFiles(BankWithoutJohn() + kTail))
          .Keys(kDeposit)
          .Exit(101)
          .Shows(
              {Reported("Runtime error 101: bank data file Horasafe.Dat: ends in 5 bytes that are not a whole record")})
          .Changes({kLog}),
      Door("ManagerOddLengthBankShowsTheWholeRecords")
          .Args({"/E"})
          .Files(Put(kBankFile, BankWithJohn() + kTail))
          .Keys("Q")
          .Exit(0)
          .Shows({OnScreen("Account #   0.   HoraSafe v2.14")}),
      Door("SortOddLengthBankCarriesTheTail")
          .Args({"/SNAME"})
          .Files(Put(kBankFile, Unsorted() + kTail))
          .Exit(0)
          .Shows({OnScreen("Rewriting Data File, Finished.")})
          .Changes({kBankFile})
          .Holds(FileIs(kBankFile,
                        HeaderBytes(3) + BankRecordBytes("Al Adams", 20) + BankRecordBytes("Cy Cole", 30) + kTail)),
      Vedira("VediraOddLengthBankAppliesTheWholeRecordsAndKeepsTheTail")
          .Files(VediraFiles(DayBank() + kTail, Users()))
          .Exit(0)
          .Shows({OnScreen("= Found `Ann Smith' who deposited 7 mins., TimeToday 17 mins.")})
          .Changes({kBankFile, kUsers})
          .Holds(Both(FileIs(kBankFile, DayBank(0, 0) + kTail), FileIs(kUsers, Users(17, 25)))),

      // A header record with bytes at the day's net: no account, left alone.
      Vedira("VediraLeavesAHeaderWithADaysNetAlone")
          .Files(VediraFiles(Put16(HeaderBytes(3), kTodayNetAt, 5) + BankRecordBytes("Ann Smith", 30, 5) +
                                 BankRecordBytes("Bob Jones", 20),
                             Users(20)))
          .Exit(0)
          .Shows({OnScreen("= Found `Ann Smith' who deposited 5 mins., TimeToday 25 mins.")})
          .Changes({kBankFile, kUsers})
          .Holds(Both(FileIs(kBankFile, Put16(HeaderBytes(3), kTodayNetAt, 5) + BankRecordBytes("Ann Smith", 30) +
                                            BankRecordBytes("Bob Jones", 20)),
                      FileIs(kUsers, Users(25)))),

      // Garbage: no name matches, nothing is read beyond the records.
      Door("DoorGarbageBankGetsTheNewAccountAppended")
          .Args(kDoorLog)
          .Files(DoorFiles(Garbage(4 * kRecord)))
          .Keys(kDeposit)
          .Exit(0)
          .Changes({kBankFile, kUserFile, kLog})
          .Holds(Both(NewAccountAt(4), CallerDeposited)),
      Door("ManagerGarbageBankChangesNothing")
          .Args({"/E"})
          .Files(Put(kBankFile, Garbage(4 * kRecord)))
          .Keys("Q")
          .Exit(0)
          .Shows({OnScreen("Local Bank Manager")}),
      Door("SortGarbageBankKeepsEveryRecord")
          .Args({"/SNAME"})
          .Files(Put(kBankFile, Garbage(5 * kRecord)))
          .Exit(0)
          .Changes({kBankFile})
          .Holds(SameRecordsReordered),
      Vedira("VediraGarbageBankFindsNoHolder")
          .Files(VediraFiles(Garbage(4 * kRecord), Users()))
          .Exit(0)
          .Shows({OnScreen("Can't find `' in `User.Bbs'.")})
          .Changes({kBankFile})
          .Holds(EveryTodayNetCleared),

      // Names without a NUL read as empty names.
      Door("DoorNameWithoutNulIsNotTheCallers")
          .Args(kDoorLog)
          .Files(DoorFiles(HeaderBytes(3) + BankRecordBytes(NoNul("John Smith"), 50)))
          .Keys(kDeposit)
          .Exit(0)
          .Changes({kBankFile, kUserFile, kLog})
          .Holds(Both(NewAccountAt(2), CallerDeposited)),
      Vedira("VediraNameWithoutNulMatchesAllItsBytes")
          .Files(VediraFiles(
              HeaderBytes(3) + BankRecordBytes(NoNul("Ann Smith"), 30, 7) + BankRecordBytes(NoNul("Nobody"), 20, -5),
              UserBytes().Name("Sysop").str() + UserBytes().Text(0, 36, NoNul("Ann Smith")).TimeOnToday(0).str()))
          .Exit(0)
          .Shows({OnScreen("= Found `' who deposited 7 mins., TimeToday 7 mins."),
                  OnScreen("Can't find `' in `User.Bbs'.")})
          .Changes({kBankFile, kUsers})
          .Holds(Both(FileIs(kBankFile, HeaderBytes(3) + BankRecordBytes(NoNul("Ann Smith"), 30) +
                                            BankRecordBytes(NoNul("Nobody"), 20)),
                      FileIs(kUsers, UserBytes().Name("Sysop").str() +
                                         UserBytes().Text(0, 36, NoNul("Ann Smith")).TimeOnToday(7).str()))),

      // No header record: an empty file gets one before the first account;
      // one shorter than a record is never written over.
      Door("DoorEmptyBankGetsItsHeaderBeforeTheFirstAccount")
          .Args(kDoorLog)
          .Files(DoorFiles(""))
          .Keys(kDeposit)
          .Exit(0)
          .Changes({kBankFile, kUserFile, kLog})
          .Holds(Both(NewAccountAt(1), CallerDeposited)),
      Door("DoorBankShorterThanOneRecordIsNotWrittenOver")
          .Args(kDoorLog)
          .Files(DoorFiles(HeaderBytes(3).substr(0, 30)))
          .Keys(kDeposit)
          .Exit(101)
          .Shows({Reported(
              "Runtime error 101: bank data file Horasafe.Dat: ends in 30 bytes that are not a whole record")})
          .Changes({kLog}),
      Door("ManagerEmptyBankEndsWithARunTimeError")
          .Args({"/E"})
          .Files(Put(kBankFile, ""))
          .Keys("Q")
          .Exit(100)
          .Shows({Reported("Runtime error 100: bank data file Horasafe.Dat")}),
      Door("SortEmptyBankSortsNothingAndGoesOnAsADoorCall")
          .Args({"/SNAME"})
          .Files(DoorFiles(""))
          .Keys("Q")
          .Exit(0)
          .Shows({OnScreen(" D)eposit, Q)uit ? Q")}),
      Vedira("VediraEmptyBankHasNothingToReport")
          .Files(VediraFiles("", Users()))
          .Exit(0)
          .Shows({OnScreen("BANK MANAGER  Nothing to Report.")}),
      Vedira("VediraBankShorterThanOneRecordHasNothingToReport")
          .Files(VediraFiles(DayBank().substr(0, 30), Users()))
          .Exit(0)
          .Shows({OnScreen("BANK MANAGER  Nothing to Report.")}),
  };
}

// The door refuses a last-user file without the caller's whole record;
// VEDIRA a user file without one whole record, or not made of whole records.
std::vector<Row> UserFileRows() {
  const auto door_refuses = [](const char* name, const std::string& last_user) {
    return Door(name)
        .Args(kDoorLog)
        .Files(All({Put(kBankFile, BankWithJohn()), Put(kUserFile, last_user)}))
        .Keys(kDeposit)
        .Exit(1)
        .Shows({OnScreen("ERROR: Record cut short in ` Lastuser.Bbs'."),
                Logged("BNK  Caller's record cut short in `Lastuser.Bbs'."),
                Logged("BNK  HoraSafe Abnormal Termination.")})
        .Changes({kLog});
  };
  const auto vedira_refuses = [](const char* name, const std::string& users) {
    return Vedira(name).Files(VediraFiles(DayBank(), users)).Exit(1).Shows({OnScreen(" Error........\r\n")});
  };
  std::string sysop_of_360 = UserBytes().Name("Sysop").str();
  sysop_of_360[161] = 18;
  std::string misaligned = Users();
  misaligned[161] = 12;  // 240-byte records in a file of 180-byte ones
  return {
      door_refuses("DoorEmptyLastUserFile", ""),
      door_refuses("DoorLastUserFileCutInsideItsRecord", Caller().str().substr(0, 100)),
      door_refuses("DoorLastUserFileCutInsideItsLongRecord", Caller(240).str().substr(0, 200)),
      door_refuses("DoorLastUserSizeByteBeyondTheFile", Caller(360).str().substr(0, 180)),
      vedira_refuses("VediraEmptyUserFile", ""),
      vedira_refuses("VediraUserFileCutInsideTheFirstRecord", Users().substr(0, 100)),
      vedira_refuses("VediraUserFileCutInsideALaterRecord", Users().substr(0, 2 * 180 + 90)),
      vedira_refuses("VediraUserSizeByteBeyondTheFile", sysop_of_360),
      vedira_refuses("VediraUserSizeByteThatMisplacesTheRecords", misaligned),
  };
}

// A pipe nobody writes, a folder or /dev/zero where a file belongs: refused
// (or, for a log, written to nowhere), never waited on or read for ever.
std::vector<Row> NotAFileRows() {
  struct Kind {
    const char* name;
    Setup (*make)(const std::string&);
    const char* refused;  // why a file that must be opened for writing is refused
  };
  const Kind kinds[] = {{"Pipe", Pipe, "is a pipe or a socket, not a file"},
                        {"Folder", Folder, "is a folder"},
                        {"Endless", Endless, "is a device, not a file"}};
  std::vector<Row> rows;
  for (const Kind& k : kinds) {
    const std::string kind = k.name;
    // Something stands under the bank data file's name: the door makes no
    // file of its own in its place, and says why it cannot use it.
    rows.push_back(Door("DoorBankIs" + kind)
                       .Args(kDoorLog)
                       .Files(All({k.make(kBankFile), Put(kUserFile, Caller().str())}))
                       .Keys(kDeposit)
                       .Exit(1)
                       .Shows({OnScreen("ERROR: Opening File ` Horasafe.Dat'."),
                               Reported(std::string("HoraSafe: `Horasafe.Dat' cannot be opened: ") + k.refused),
                               Logged(std::string("BNK  Can't open `Horasafe.Dat': ") + k.refused + "."),
                               Logged("BNK  HoraSafe Abnormal Termination.")})
                       .Changes({kLog}));
    rows.push_back(
        Door("DoorLastUserFileIs" + kind)
            .Args(kDoorLog)
            .Files(All({Put(kBankFile, BankWithJohn()), k.make(kUserFile)}))
            .Keys(kDeposit)
            .Exit(1)
            .Shows({OnScreen("ERROR: Opening File ` Lastuser.Bbs'."), Logged("BNK  Can't find `Lastuser.Bbs'."),
                    Reported(std::string("HoraSafe: `Lastuser.Bbs' cannot be opened: ") + k.refused)})
            .Changes({kLog}));
    // A configuration that stands but cannot be read: the board's settings
    // are unknown, so the door serves nobody on the built-in values and
    // writes nothing, the log included.
    rows.push_back(
        Door("DoorConfigurationIs" + kind)
            .Args(kDoorLog)
            .Files(All({DoorFiles(BankWithJohn()), k.make(kCfg)}))
            .Keys("Q")
            .Exit(1)
            .Shows({OnScreen("Can't Open `Horasafe.Cfg' using hardcoded default values ?"), NotOnScreen("Q)uit ?"),
                    Reported(std::string("HoraSafe: `Horasafe.Cfg' cannot be opened: ") + k.refused)}));
    rows.push_back(Door("DoorHelpFileIs" + kind)
                       .Args(kDoorLog)
                       .Files(All({DoorFiles(BankWithJohn()), Put(kCfg, "HELP_FILE HELP.TXT\r\n"), k.make("HELP.TXT")}))
                       .Keys("HQ")
                       .Exit(0)
                       .Shows({NotOnScreen("H)elp"), OnScreen("Q)uit ? Q")})
                       .Changes({kLog}));
    rows.push_back(Door("ManagerBankIs" + kind)
                       .Args({"/E"})
                       .Files(k.make(kBankFile))
                       .Keys("Q")
                       .Exit(0)
                       .Shows({OnScreen(" * Error: Can't find `Horasafe.Dat', and *NOT* creating it!"),
                               Reported(std::string("HoraSafe: `Horasafe.Dat' cannot be opened: ") + k.refused)}));
    rows.push_back(Door("SortBankIs" + kind)
                       .Args({"/SNAME"})
                       .Files(k.make(kBankFile))
                       .Exit(1)
                       .Shows({OnScreen(" Horasafe.Dat does not exist!"),
                               Reported(std::string("HoraSafe: `Horasafe.Dat' cannot be opened: ") + k.refused)}));
    rows.push_back(Vedira("VediraBankIs" + kind)
                       .Files(All({k.make(kBankFile), Put(kUsers, Users())}))
                       .Exit(1)
                       .Shows({OnScreen(" BANK Can't find Horasafe.Dat\r\n")}));
    rows.push_back(Vedira("VediraUserFileIs" + kind)
                       .Files(All({Put(kBankFile, DayBank()), k.make(kUsers)}))
                       .Exit(1)
                       .Shows({OnScreen(" ERROR: Opening File ` User.Bbs'.\r\n")}));
  }
  // A log only written to may be a device: /dev/zero takes the lines. The
  // door's log that cannot be opened is off without a word; VEDIRA says so.
  for (const Kind& k : kinds) {
    const std::string kind = k.name;
    rows.push_back(Door("DoorLogIs" + kind)
                       .Args(kDoorLog)
                       .Files(All({DoorFiles(BankWithJohn()), k.make(kLog)}))
                       .Keys("Q")
                       .Exit(0)
                       .Shows({OnScreen("Q)uit ? Q")}));
    const bool device = kind == "Endless";
    rows.push_back(Vedira("VediraLogIs" + kind)
                       .Args({"/LMAX.LOG"})
                       .Files(All({VediraFiles(DayBank(), Users()), k.make("MAX.LOG")}))
                       .Exit(0)
                       .Shows({device ? NotOnScreen("ERROR") : OnScreen(" ERROR: `Max.Log', Can't be appended.")})
                       .Changes({kBankFile, kUsers})
                       .Holds(Both(FileIs(kBankFile, DayBank(0, 0)), FileIs(kUsers, Users(17, 25)))));
  }
  rows.push_back(Vedira("VediraIgnoreListIsPipe")
                     .Args({"@IGNORE.TXT"})
                     .Files(All({VediraFiles(DayBank(), Users()), Pipe("IGNORE.TXT")}))
                     .Exit(0)
                     .Shows({OnScreen("= Found `Bob Jones' who withdrew 5 mins., TimeToday 25 mins.")})
                     .Changes({kBankFile, kUsers})
                     .Holds(Both(FileIs(kBankFile, DayBank(0, 0)), FileIs(kUsers, Users(17, 25)))));
  // The help that is a file is offered and shown: the rows above see its
  // absence, not a menu that never offers it.
  rows.push_back(Door("DoorHelpFileThatIsAFileIsShown")
                     .Args(kDoorLog)
                     .Files(All({DoorFiles(BankWithJohn()), Put(kCfg, "HELP_FILE HELP.TXT\r\n"),
                                 Put("HELP.TXT", "Ask the sysop.\r\n")}))
                     .Keys("H\rQ")
                     .Exit(0)
                     .Shows({OnScreen("H)elp"), OnScreen("Ask the sysop.")})
                     .Changes({kLog}));
  return rows;
}

// The disk fills: the program stops with a run-time error and the bank data
// file is as it was. An append finds room for part of a record; a rewrite
// finds no room for the whole new file beside the old one, and takes its
// temporary file away.
std::vector<Row> FullDiskRows() {
  std::string old_log;
  for (int i = 0; i < 40; ++i) old_log += "+ 20 Dec 10:00:00 BNK  an earlier line of another program\r\n";
  std::string purge_bank = HeaderBytes(3);
  for (const char* name : {"Ann Young", "Bob Young", "Cy Young", "Di Young"}) purge_bank += BankRecordBytes(name, 10);
  purge_bank += BankRecordBytes("Ed Old", 10, 0, 0, 2, "01 Jan 93 10:00:00");
  return {
      Door("DoorNewAccountOnAFullDisk")
          .Args({"/NL"})
          .Files(DoorFiles(BankWithoutJohn()))
          .Keys(kDeposit)
          .Limit(kBankFile, 10)
          .Exit(101)
          .Shows({Reported("Runtime error 101: bank data file Horasafe.Dat: cannot write record 3")}),
      Door("DoorLogOnAFullDisk")
          .Args(kDoorLog)
          .Files(All({DoorFiles(BankWithJohn()), Put(kLog, old_log)}))
          .Keys(kDeposit)
          .Limit(kLog, 10)
          .Exit(101)
          .Shows({Reported("Runtime error 101: writing to HORA.LOG")})
          .Changes({kLog})
          .Holds(LogKeptItsLines),
      Door("SortOnAFullDisk")
          .Args({"/SNAME"})
          .Files(Put(kBankFile, Unsorted()))
          .Limit(kBankFile, -10)
          .Exit(101)
          .Shows({Reported("Runtime error 101: bank data file Horasafe.Dat: cannot write the temporary file")}),
      Door("PurgeOnAFullDisk")
          .Args({"/D30"})
          .Files(Put(kBankFile, purge_bank))
          .Limit(kBankFile, -74)
          .Exit(101)
          .Shows({Reported("Runtime error 101: bank data file Horasafe.Dat: cannot write the temporary file")}),
  };
}

// Links in the bank data file's folder. Under the names the sort and the
// purge once gave their temporary files, a link to a file elsewhere (or to
// a name elsewhere where nothing stands) that anyone who may write in the
// folder could have planted: the run rewrites the bank data file and leaves
// the link, the file it points to and that file's folder as they were. And
// the bank data file itself as a link to a file in another folder, one bank
// for several boards: the rewrite replaces that file, and the link stays.
std::vector<Row> LinkRows() {
  const std::string sorted = HeaderBytes(3) + BankRecordBytes("Al Adams", 20) + BankRecordBytes("Cy Cole", 30);
  std::string purge_bank = HeaderBytes(3);
  std::string purged = HeaderBytes(3);
  for (const char* name : {"Ann Young", "Bob Young"}) {
    purge_bank += BankRecordBytes(name, 10);
    purged += BankRecordBytes(name, 10);
  }
  purge_bank += BankRecordBytes("Ed Old", 10, 0, 0, 2, "01 Jan 93 10:00:00");
  struct Run {
    const char* what;
    const char* arg;
    const char* temp_name;
    std::string bank;
    std::string after;
    const char* shown;
  };
  const Run runs[] = {{"Sort", "/SNAME", "HoraSafe.Tmp", Unsorted(), sorted, "Rewriting Data File, Finished."},
                      {"Purge", "/D30", "Bankfile.Tmp", purge_bank, purged, "Deleting Inactive Bank Accounts."}};
  struct Target {
    const char* what;
    const char* name;
  };
  const Target targets[] = {{"AFileElsewhere", "elsewhere/passwd"}, {"NothingElsewhere", "elsewhere/shadow"}};
  const std::string dangling_report =
      "HoraSafe: `Horasafe.Dat' cannot be opened: is a symbolic link to shared/Bank.Dat that cannot be followed: "
      "no such file or directory";
  std::vector<Row> rows;
  for (const Run& run : runs) {
    for (const Target& target : targets) {
      rows.push_back(Door(std::string(run.what) + "LeavesALinkTo" + target.what + "PlantedAs" +
                          std::string(run.temp_name).replace(8, 1, ""))
                         .Args({run.arg})
                         .Files(All({Put(kBankFile, run.bank), Precious(), LinkTo(run.temp_name, target.name)}))
                         .Exit(0)
                         .Shows({OnScreen(run.shown)})
                         .Changes({kBankFile})
                         .Holds(Both(FileIs(kBankFile, run.after), PlantedLinkLeftAlone(run.temp_name, target.name))));
    }
    rows.push_back(Door(std::string(run.what) + "OfASharedBankRewritesTheFileItsLinkNames")
                       .Args({run.arg})
                       .Files(All({Put("shared/Bank.Dat", run.bank), Mode("shared/Bank.Dat", 0640),
                                   Link(kBankFile, "shared/Bank.Dat")}))
                       .Exit(0)
                       .Shows({OnScreen(run.shown)})
                       .Holds(SharedBankHolds(run.after)));
  }
  rows.push_back(Door("SortOfABankLinkToNothingSaysSo")
                     .Args({"/SNAME"})
                     .Files(All({Folder("shared"), Link(kBankFile, "shared/Bank.Dat")}))
                     .Exit(1)
                     .Shows({OnScreen(" Horasafe.Dat does not exist!"), Reported(dangling_report)})
                     .Holds(NothingMadeInShared));
  rows.push_back(
      Door("PurgeOfABankLinkToNothingSaysSo")
          .Args({"/D30"})
          .Files(All({Folder("shared"), Link(kBankFile, "shared/Bank.Dat")}))
          .Exit(0)
          .Shows({OnScreen(" * Error: Can't find `Horasafe.Dat', and *NOT* creating it!"), Reported(dangling_report)})
          .Holds(NothingMadeInShared));
  rows.push_back(Door("DoorCreatesNoBankThroughALinkToNothing")
                     .Args({"/NL"})
                     .Files(All({Folder("shared"), Link(kBankFile, "shared/Bank.Dat"), Put(kUserFile, Caller().str())}))
                     .Keys(kDeposit)
                     .Exit(101)
                     .Shows({Reported("Runtime error 101: bank data file Horasafe.Dat: is a symbolic link to "
                                      "shared/Bank.Dat that cannot be followed: No such file or directory")})
                     .Holds(NothingMadeInShared));
  return rows;
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (auto part : {BankDataFileRows(), UserFileRows(), NotAFileRows(), FullDiskRows(), LinkRows()}) {
    rows.insert(rows.end(), part.begin(), part.end());
  }
  return rows;
}

// ---------------------------------------------------------------------------
// One row

void CheckSeen(const Row& row, const ProgramResult& r, const ScratchDir& dir, Findings& f) {
  // The door's screen as the sysop reads it; VEDIRA's has no colours and
  // its line ends count.
  const std::string screen = row.program == Program::Door ? Plain(r.out) : r.out;
  const std::string log = std::filesystem::is_regular_file(dir.path() / kLog) ? dir.Read(kLog) : std::string();
  for (const Seen& s : row.seen) {
    const std::string& text = s.where == Where::Screen ? screen : s.where == Where::Errors ? r.err : log;
    const bool there = text.find(s.text) != std::string::npos;
    f.Check(there != s.absent, (s.absent ? "shown although it must not be: " : "not shown: ") + s.text);
  }
}

class DamagedFile : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe") || !std::filesystem::exists(BuildDir() + "/VEDIRA")) {
      GTEST_FAIL() << "the programs have not been built";
    }
  }
};

TEST_P(DamagedFile, HasItsDefinedOutcome) {
  const Row& row = GetParam();
  ScratchDir dir;
  row.setup(dir);
  const Snapshot before = TakeSnapshot(dir);
  const std::optional<std::uint64_t> limit = FileSizeLimit(before, row.limit_file, row.limit_delta);
  const ProgramResult r = RunIn(dir, row.program, row.args, row.keys, limit);
  // A program that hangs fails, whatever else is known about the row.
  ASSERT_FALSE(r.timed_out) << "the program did not end\n" << Plain(r.out);

  Findings f;
  f.Check(r.exited, "ended by signal " + std::to_string(r.signal));
  f.Check(r.exit_code == row.exit_code, "exit code " + std::to_string(r.exit_code) + ", not " +
                                            std::to_string(row.exit_code) + "; standard error: " + r.err);
  CheckSeen(row, r, dir, f);
  CheckFiles(row, before, dir, f);
  if (f.empty()) return;
  ADD_FAILURE() << f.Text() << "screen:\n" << Plain(r.out);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedFile, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace horasafe::testing
