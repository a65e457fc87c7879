// A journal left beside the bank data file, met by the built programs when
// they take the exclusive lock: what stands at the user file's name instead
// of a file ends the run with the reason, at once, and a journal entry for
// the header record is told and left while the accounts are settled.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/bank_journal.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ScratchDir;

constexpr char kBank[] = "Horasafe.Dat";
constexpr char kJournal[] = "Horasafe.Jnl";
constexpr char kUsers[] = "USER.BBS";

BankRecord Account(const std::string& name, int balance, int today_net) {
  BankRecord r;
  r.SetName(name);
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetTodayNet(static_cast<std::int16_t>(today_net));
  return r;
}

std::string Bytes(const BankRecord& r) { return std::string(reinterpret_cast<const char*>(r.data()), kBankRecordSize); }

// Ann's VEDIRA step broken off after her account was written: before, her
// deposit of 5 pending; after, cleared, her time online today 25 in the
// user file.
class JournalSettleRun : public ::testing::Test {
 protected:
  JournalSettleRun() {
    dir.Write(kBank, testing::HeaderBytes(1) + Bytes(ann_after) + Bytes(Account("Bob Jones", 20, 0)));
    dir.Write(kUsers,
              testing::UserBytes().Name("Sysop").str() + testing::UserBytes().Name("Ann Smith").TimeOnToday(20).str());
  }

  JournalEntry AnnsEntry() const {
    const std::string holder = testing::UserBytes().Name("Ann Smith").str();
    const std::int64_t at = static_cast<std::int64_t>(holder.size());
    return {1, ann_before, ann_after,
            JournalCheck{(dir.path() / kUsers).string(), at, holder.substr(0, kNameWidth), at + 162, 25}};
  }

  void LeaveJournal(const std::vector<JournalEntry>& entries) const {
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / kBank).c_str(), &st), 0);
    dir.Write(kJournal,
              EncodeJournal({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), entries}));
  }

  ProgramResult Run(const std::string& program, std::vector<std::string> args) const {
    ProgramRun run;
    run.path = BuildDir() + "/" + program;
    run.args = std::move(args);
    run.cwd = dir.path().string();
    run.timeout = std::chrono::seconds(10);
    return testing::RunProgram(run);
  }

  ScratchDir dir;
  const BankRecord ann_before = Account("Ann Smith", 30, 5);
  const BankRecord ann_after = Account("Ann Smith", 30, 0);
};

TEST_F(JournalSettleRun, WhatIsNoUserFileEndsTheRunWithTheReasonAndChangesNothing) {
  struct Stand {
    const char* what;
    void (*make)(const std::string& path);
    const char* reason;
  };
  const Stand stands[] = {
      {"a pipe nobody writes", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "Illegal seek"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
      {"a link to a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "No such device"},
  };
  struct Program {
    const char* name;
    std::vector<std::string> args;
  };
  const Program programs[] = {
      {"VEDIRA", {std::string("/B") + kBank, std::string("/U") + kUsers}},
      {"HoraSafe", {"/SNAME"}},  // a sort takes the exclusive lock first
  };
  for (const Stand& stand : stands) {
    for (const Program& program : programs) {
      SCOPED_TRACE(std::string(program.name) + " with " + stand.what);
      std::filesystem::remove_all(dir.path() / kUsers);
      stand.make(dir.path() / kUsers);
      LeaveJournal({AnnsEntry()});
      const std::string bank = dir.Read(kBank);
      const ProgramResult r = Run(program.name, program.args);
      EXPECT_FALSE(r.timed_out) << "the run hung";
      EXPECT_EQ(r.exit_code, kDiskReadError);
      EXPECT_NE(r.err.find("to settle its journal " + std::string(kJournal) + ": " + stand.reason), std::string::npos)
          << r.err;
      EXPECT_EQ(dir.Read(kBank), bank);
      EXPECT_TRUE(dir.Exists(kJournal));
    }
  }
}

TEST_F(JournalSettleRun, AnEntryForTheHeaderRecordIsToldAndTheAccountsAreSettled) {
  const std::string header = testing::HeaderBytes(1);
  const BankRecord not_the_header = Account("Not the header", 7, 3);
  LeaveJournal({{0, not_the_header, not_the_header, std::nullopt}, AnnsEntry()});
  // Ann's record shows 20, not 25: her account is put back, and this run
  // books her 5 minutes once.
  const ProgramResult r = Run("VEDIRA", {std::string("/B") + kBank, std::string("/U") + kUsers});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("its journal " + std::string(kJournal) +
                       " names record 0, which is no account; that record is left as it is, the others are settled"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.Exists(kJournal));
  const std::string bank = dir.Read(kBank);
  EXPECT_EQ(bank.substr(0, kBankRecordSize), header);
  EXPECT_EQ(bank.substr(kBankRecordSize, kBankRecordSize), Bytes(ann_after));
  EXPECT_EQ(dir.Read(kUsers),
            testing::UserBytes().Name("Sysop").str() + testing::UserBytes().Name("Ann Smith").TimeOnToday(25).str());
}

}  // namespace
}  // namespace horasafe
