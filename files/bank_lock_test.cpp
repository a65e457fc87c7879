// The bank data file shared with other programs: its locks, a file put in
// its place by another program's rewrite, its creation by two doors at once
// and a new record that does not fit on the disk.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "files/bank_file.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using namespace std::chrono_literals;
using testing::OtherProcess;
using testing::ScratchDir;

BankRecord Named(const std::string& name, int balance = 0) {
  BankRecord r;
  r.SetName(name);
  r.SetBalance(static_cast<std::int16_t>(balance));
  return r;
}

std::string Bytes(std::initializer_list<BankRecord> records) {
  std::string s;
  for (const BankRecord& r : records) s.append(reinterpret_cast<const char*>(r.data()), 64);
  return s;
}

class BankLocks : public ::testing::Test {
 protected:
  BankLocks() {
    dir.Write("Horasafe.Dat", Bytes({Named("HoraSafe v2.14"), Named("John Smith", 10)}));
    path = (dir / "Horasafe.Dat");
    EXPECT_TRUE(bank.Open(path));
    bank.SetLockWait(100ms);
  }
  ScratchDir dir;
  std::string path;
  BankFile bank;
};

TEST_F(BankLocks, AWaitThatGivesUpEndsWithExitCodeOneAndChangesNothing) {
  const std::string before = dir.Read("Horasafe.Dat");
  for (const LockKind theirs : {LockKind::Shared, LockKind::Exclusive}) {
    OtherProcess other(path, theirs);
    ASSERT_TRUE(other.taken());
    try {
      const BankLock lock = bank.Lock(LockKind::Exclusive);
      bank.WriteRecord(1, Named("Mary Jones"));
      FAIL() << "the lock was taken while another program held it";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.code(), 1);
      EXPECT_NE(end.report().find("still in use by another program"), std::string::npos) << end.report();
      EXPECT_NE(end.report().find("nothing was changed"), std::string::npos) << end.report();
    }
    EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
  }
  // Readers share: a search goes ahead beside another reader.
  OtherProcess reader(path, LockKind::Shared);
  const BankLock lock = bank.Lock(LockKind::Shared);
}

TEST_F(BankLocks, ALockInsideALockKeepsTheFileHeldUntilTheOuterOneGoes) {
  {
    const BankLock outer = bank.Lock(LockKind::Exclusive);
    { const BankLock inner = bank.Lock(LockKind::Exclusive); }
    OtherProcess other(path, LockKind::Shared, 50ms);
    EXPECT_FALSE(other.taken());
  }
  OtherProcess other(path, LockKind::Exclusive, 50ms);
  EXPECT_TRUE(other.taken());
}

TEST_F(BankLocks, AWriterFollowsAFileAnotherProgramPutInThePlaceOfTheBankFile) {
  dir.Write("Horasafe.New", Bytes({Named("HoraSafe v2.14"), Named("Mary Jones"), Named("John Smith", 10)}));
  ASSERT_EQ(std::rename((dir / "Horasafe.New").c_str(), path.c_str()), 0);
  {
    const BankLock lock = bank.Lock(LockKind::Exclusive);
    EXPECT_EQ(bank.RecordCount(), 3);
    BankRecord john;
    ASSERT_TRUE(bank.FindAccount("John Smith", john));
    EXPECT_EQ(bank.Position(), 3);
    john.SetBalance(20);
    bank.WriteRecord(2, john);
  }
  BankFile reader;
  ASSERT_TRUE(reader.Open(path));
  BankRecord john;
  reader.ReadRecord(2, john);
  EXPECT_EQ(john.Balance(), 20);
}

TEST_F(BankLocks, ARewriteUnderALockKeepsItOnTheNewFile) {
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  bank.RewriteThrough("HoraSafe.Tmp", {1});
  OtherProcess other(path, LockKind::Shared, 50ms);
  EXPECT_FALSE(other.taken());
}

TEST_F(BankLocks, CreatingAFileAnotherDoorHasJustMadeLeavesItsAccounts) {
  const std::string made = dir.Read("Horasafe.Dat");
  BankFile second;
  second.Create(path, Named("HoraSafe v2.14"));
  EXPECT_EQ(dir.Read("Horasafe.Dat"), made);
  EXPECT_EQ(second.RecordCount(), 2);
}

TEST_F(BankLocks, ANewRecordThatDoesNotFitOnTheDiskIsTakenBackOff) {
  const std::string before = dir.Read("Horasafe.Dat");
  const pid_t child = fork();
  if (child == 0) {
    // Room for 10 bytes of the new record only.
    const rlimit limit{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    try {
      bank.Append(Named("Mary Jones"));
    } catch (const ProgramExit& end) {
      _exit(end.code() == kDiskWriteError ? 0 : 4);
    }
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
}

}  // namespace
}  // namespace horasafe
