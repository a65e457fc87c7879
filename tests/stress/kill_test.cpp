// The door and VEDIRA killed with SIGKILL at random moments, hundreds of
// times: afterwards every record of the bank data file, the user file and
// the last-user file is whole, its old version or its new one. A door
// killed between its account and the caller's record leaves that one pass
// in doubt (how often, and which way it errs, is printed); VEDIRA leaves
// none once the next program has settled its journal.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"
#include "tests/support/next_program.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vedira_fixtures.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ScratchDir;

constexpr int kDoorKills = HORASAFE_KILL_RUNS;
constexpr int kVediraKills = HORASAFE_KILL_RUNS;
constexpr std::size_t kRecord = testing::kRecord;

enum class Version { Old, New, Neither };

// A record as it is now against its two versions; `visit_written` lets the
// new version's last visit be any date, since the program writes its own
// time there.
Version VersionOf(const std::string& now, const std::string& old_version, std::string new_version,
                  bool visit_written = false) {
  if (now == old_version) return Version::Old;
  if (visit_written && now.size() == kRecord && testing::IsDateTimeText(testing::LastVisitOf(now))) {
    new_version.replace(testing::kLastVisitAt, 19, now.substr(testing::kLastVisitAt, 19));
  }
  return now == new_version ? Version::New : Version::Neither;
}

// The runs and the accounts left in doubt, either way round.
struct Tally {
  int runs = 0;
  int killed = 0;
  int booked_first_only = 0;   // the first of the two writes done, not the second
  int booked_second_only = 0;  // the second done, not the first
};

// Kills the program `runs` times, each at a random moment of its usual run
// time (the shortest of a few runs to their end, which the runner's own
// work lengthens a little), after `prepare` has put the
// old files in place; `check` looks at the files and counts the doubt.
template <typename Prepare, typename Check>
Tally KillOverAndOver(const ProgramRun& run, int runs, Prepare prepare, Check check) {
  std::chrono::microseconds usual = std::chrono::seconds(60);
  for (int i = 0; i < 5; ++i) {
    prepare();
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult whole = testing::RunProgram(run);
    usual = std::min(usual,
                     std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    EXPECT_TRUE(whole.exited && whole.exit_code == 0) << whole.err;
  }
  const unsigned seed = std::random_device{}();
  std::printf("kill seed %u, usual run time %lld us\n", seed, static_cast<long long>(usual.count()));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> delays(0, usual.count());
  Tally tally;
  for (int i = 0; i < runs; ++i) {
    prepare();
    ProgramRun killed = run;
    killed.kill_after = std::chrono::microseconds(delays(random));
    SCOPED_TRACE(std::string("run ") + std::to_string(i + 1) + ", killed after " +
                 std::to_string(killed.kill_after->count()) + " us (seed " + std::to_string(seed) + ")");
    const ProgramResult r = testing::RunProgram(killed);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.signal == SIGKILL || (r.exited && r.exit_code == 0)) << r.exit_code << " " << r.signal << r.err;
    ++tally.runs;
    if (r.signal == SIGKILL) ++tally.killed;
    check(tally);
    if (::testing::Test::HasFailure()) break;
  }
  return tally;
}

// ---------------------------------------------------------------------------
// The door: John Smith deposits 10 minutes, his account the last of many.
// The pass writes his account, then the header record, then his record in
// the last-user file.

TEST(KillTest, ADoorKilledDuringADepositLeavesWholeRecords) {
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  const std::string john = testing::Caller().Video(0x00).str();
  const std::string john_after = testing::Caller().Video(0x00).TimeRemaining(35).str();
  std::string bank = testing::HeaderBytes(5);
  for (int k = 0; k < 500; ++k) bank += testing::BankRecordBytes(std::string("Holder ") + std::to_string(k), k);
  const std::string account = testing::BankRecordBytes(john.substr(0, 36), 100, 5, 0x47);
  const std::string account_after = testing::BankRecordBytes(john.substr(0, 36), 110, 15, 0x07);
  bank += account;
  const std::size_t john_at = bank.size() / kRecord - 1;

  ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  run.stdin_path = dir / "keys";
  run.timeout = std::chrono::seconds(20);
  dir.Write("keys", std::string("D10\rQ"));
  dir.Write("HORASAFE.CFG", std::string("NEWACCOUNT 0\r\n"));

  const Tally tally = KillOverAndOver(
      run, kDoorKills,
      [&] {
        dir.Write(testing::kBankFile, bank);
        dir.Write(testing::kUserFile, john);
      },
      [&](Tally& t) {
        const std::string now = dir.Read(testing::kBankFile);
        ASSERT_EQ(now.size(), bank.size());
        EXPECT_EQ(now.substr(kRecord, (john_at - 1) * kRecord), bank.substr(kRecord, (john_at - 1) * kRecord));
        EXPECT_NE(VersionOf(testing::RecordOf(now, 0), testing::HeaderBytes(5), testing::HeaderBytes(6)),
                  Version::Neither);
        const Version booked = VersionOf(testing::RecordOf(now, john_at), account, account_after, true);
        const Version taken = VersionOf(dir.Read(testing::kUserFile), john, john_after);
        ASSERT_NE(booked, Version::Neither) << "the account is torn";
        ASSERT_NE(taken, Version::Neither) << "the last-user file is torn";
        if (booked == Version::New && taken == Version::Old) ++t.booked_first_only;
        if (booked == Version::Old && taken == Version::New) ++t.booked_second_only;
      });
  std::printf(
      "door killed %d times in %d runs: %d in doubt with the account booked and the caller's time not taken "
      "(minutes made), %d with the caller's time taken and the account not booked (minutes lost)\n",
      tally.killed, tally.runs, tally.booked_first_only, tally.booked_second_only);
  EXPECT_GT(tally.killed, 0) << "no kill came while the program ran";
}

// ---------------------------------------------------------------------------
// VEDIRA over many pending accounts: for each it writes the holder's user
// record, then the account with its day's net cleared, under the journal;
// once the next program has locked the bank file, every account is booked
// in both files or in neither.

TEST(KillTest, VediraKilledOverManyPendingAccountsLeavesNoneInDoubt) {
  using namespace zivara::testing;
  if (!std::filesystem::exists(BuildDir() + "/VEDIRA")) GTEST_FAIL() << "build/VEDIRA has not been built";
  constexpr int kHolders = 300;
  std::vector<User> users = {{"Sysop", "", 100}};
  std::vector<User> users_after = users;
  std::vector<Account> accounts;
  std::vector<Account> accounts_after;
  for (int k = 1; k <= kHolders; ++k) {
    const std::string name = std::string("Holder ") + std::to_string(k);
    const int net = k % 2 == 0 ? k % 50 + 1 : -(k % 40 + 1);
    users.push_back({name, "", 500});
    users_after.push_back({name, "", 500 + net});
    accounts.push_back({name, k, net});
    accounts_after.push_back({name, k, 0});
  }
  const std::string bank = zivara::testing::BankFile(accounts);
  const std::string bank_after = zivara::testing::BankFile(accounts_after);
  const std::string user_file = UserFile(users);
  const std::string user_file_after = UserFile(users_after);
  constexpr std::size_t kUser = 180;

  ScratchDir dir;
  ProgramRun run;
  run.path = BuildDir() + "/VEDIRA";
  run.args = {"/BHorasafe.Dat", "/UUSER.BBS"};
  run.cwd = dir.path().string();
  run.stdout_path = "/dev/null";
  run.timeout = std::chrono::seconds(60);

  const Tally tally = KillOverAndOver(
      run, kVediraKills,
      [&] {
        dir.Write("Horasafe.Dat", bank);
        dir.Write("USER.BBS", user_file);
      },
      [&](Tally& t) {
        // The next program to lock the bank file settles what the killed
        // run left in its journal.
        testing::LockAsTheNextProgram(dir / "Horasafe.Dat");
        const std::string bank_now = dir.Read("Horasafe.Dat");
        const std::string users_now = dir.Read("USER.BBS");
        ASSERT_EQ(bank_now.size(), bank.size());
        ASSERT_EQ(users_now.size(), user_file.size());
        ASSERT_EQ(testing::RecordOf(bank_now, 0), testing::RecordOf(bank, 0));
        ASSERT_EQ(users_now.substr(0, kUser), user_file.substr(0, kUser)) << "the sysop's record changed";
        int in_doubt = 0;
        for (std::size_t k = 1; k <= kHolders; ++k) {
          const Version cleared =
              VersionOf(testing::RecordOf(bank_now, k), testing::RecordOf(bank, k), testing::RecordOf(bank_after, k));
          const Version applied = VersionOf(users_now.substr(k * kUser, kUser), user_file.substr(k * kUser, kUser),
                                            user_file_after.substr(k * kUser, kUser));
          ASSERT_NE(cleared, Version::Neither) << "account #" << k << " is torn";
          ASSERT_NE(applied, Version::Neither) << "the user record of account #" << k << " is torn";
          if (applied == Version::New && cleared == Version::Old) ++t.booked_first_only, ++in_doubt;
          if (applied == Version::Old && cleared == Version::New) ++t.booked_second_only, ++in_doubt;
        }
        EXPECT_EQ(in_doubt, 0) << "accounts in doubt after one run";
      });
  std::printf(
      "VEDIRA killed %d times in %d runs: %d in doubt with the user file booked and TodayNet not cleared "
      "(minutes would be applied again), %d with TodayNet cleared and the user file not booked (minutes lost)\n",
      tally.killed, tally.runs, tally.booked_first_only, tally.booked_second_only);
  EXPECT_GT(tally.killed, 0) << "no kill came while the program ran";
}

}  // namespace
}  // namespace horasafe
