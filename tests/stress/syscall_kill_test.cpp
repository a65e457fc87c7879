// Each program that writes more than one record in a step, killed with
// SIGKILL at every one of its system calls in turn (strace's fault
// injection stops it on entry to the n-th call of a kind, before the call is
// made): a transfer at the door, a VEDIRA run, a sort, a purge and the
// manager's deletion. After each kill the next program to lock the bank data
// file settles what the killed one left, and then no minute is lost, made
// or applied twice: the files are the old ones or the new ones, as one whole
// run would have left them.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/bank_file.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vedira_fixtures.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ScratchDir;

constexpr char kStrace[] = "/usr/bin/strace";

// One place to kill: the n-th call of a kind.
struct KillPoint {
  std::string call;
  int nth;
};

// Every system call of a whole run, read off its trace.
std::vector<KillPoint> PointsOf(const ProgramRun& run, const ScratchDir& scratch) {
  const std::string trace = scratch / "strace.out";
  ProgramRun traced = run;
  traced.path = kStrace;
  traced.args = {"-f", "-qq", "-o", trace, "--", run.path};
  traced.args.insert(traced.args.end(), run.args.begin(), run.args.end());
  const ProgramResult whole = testing::RunProgram(traced);
  EXPECT_TRUE(whole.exited && whole.exit_code == 0) << whole.exit_code << " " << whole.err;
  std::ifstream in(trace);
  std::map<std::string, int> counts;
  const std::regex call(R"(^\d+\s+([a-z0-9_]+)\()");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, call)) ++counts[m[1]];
  }
  std::vector<KillPoint> points;
  for (const auto& [name, count] : counts) {
    for (int n = 1; n <= count; ++n) points.push_back({name, n});
  }
  return points;
}

ProgramRun KilledAt(const ProgramRun& run, const KillPoint& point) {
  ProgramRun killed = run;
  killed.path = kStrace;
  killed.args = {"-f", "-qq",
                 "-o", "/dev/null",
                 "-e", "trace=" + point.call,
                 "-e", "inject=" + point.call + ":signal=KILL:when=" + std::to_string(point.nth),
                 "--", run.path};
  killed.args.insert(killed.args.end(), run.args.begin(), run.args.end());
  return killed;
}

// The next program to take the exclusive lock on the bank data file.
void LockAsTheNextProgram(const std::string& bank_path) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(bank_path));
  const BankLock lock = bank.Lock(LockKind::Exclusive);
}

struct Tally {
  int points = 0;
  int killed = 0;
  int old_state = 0;  // the step had not happened
  int new_state = 0;  // the step was done whole
};

// Kills the run at each of its system calls; after each, `prepare` had put
// the files in place before it, and `check` looks at them after the next
// program's lock (old or new; anything else fails the test).
Tally KillAtEverySystemCall(const char* what, const ProgramRun& run, const ScratchDir& dir,
                            const std::function<void()>& prepare, const std::function<bool()>& check) {
  Tally tally;
  if (!std::filesystem::exists(kStrace)) {
    ADD_FAILURE() << "strace is not installed (tests/run-all installs it)";
    return tally;
  }
  prepare();
  const std::vector<KillPoint> points = PointsOf(run, dir);
  EXPECT_FALSE(points.empty());
  for (const KillPoint& point : points) {
    SCOPED_TRACE(std::string(what) + " killed at " + point.call + " #" + std::to_string(point.nth));
    prepare();
    const ProgramResult r = testing::RunProgram(KilledAt(run, point));
    EXPECT_FALSE(r.timed_out);
    ++tally.points;
    // strace ends with the status of the program it ran.
    if (r.signal == SIGKILL || (r.exited && r.exit_code == 128 + SIGKILL)) ++tally.killed;
    LockAsTheNextProgram(dir / testing::kBankFile);
    if (check()) {
      ++tally.new_state;
    } else {
      ++tally.old_state;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Horasafe.Jnl")) << "the journal is still there";
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%s: %d points, killed at %d; afterwards %d as before the step, %d with it done\n", what, tally.points,
              tally.killed, tally.old_state, tally.new_state);
  EXPECT_GT(tally.killed, 0);
  return tally;
}

// ---------------------------------------------------------------------------
// A transfer: John Smith gives Mary Jones 20 of his 200 minutes.

TEST(KillAtEverySystemCall, ATransferMovesAllItsMinutesOrNone) {
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  const std::string john = testing::Caller().Video(0x00).str();
  const std::string bank = testing::HeaderBytes(5) + testing::BankRecordBytes(john.substr(0, 36), 200, 0, 0, 2) +
                           testing::BankRecordBytes("Mary Jones", 50) + testing::BankRecordBytes("Bob Smith", 90);
  ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.args = {std::string("/L") + testing::kLog};
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  run.stdin_path = dir / "keys";
  run.stdout_path = "/dev/null";
  run.timeout = std::chrono::seconds(20);
  dir.Write("keys", std::string("Tmary\ry20\rQ"));
  dir.Write("HORASAFE.CFG", std::string("TRANSFER-OK\r\n"));
  const auto prepare = [&] {
    dir.Write(testing::kBankFile, bank);
    dir.Write(testing::kUserFile, john);
    std::filesystem::remove(dir / testing::kLog);
  };
  const auto check = [&] {
    const std::string now = dir.Read(testing::kBankFile);
    const int johns = testing::FieldOf(now, 1, testing::kBalanceAt);
    const int marys = testing::FieldOf(now, 2, testing::kBalanceAt);
    EXPECT_EQ(johns + marys, 250) << "minutes lost or made: John " << johns << ", Mary " << marys;
    EXPECT_TRUE(johns == 200 || johns == 180) << johns;
    EXPECT_EQ(testing::FieldOf(now, 3, testing::kBalanceAt), 90);
    // A transfer in the log is a transfer in the accounts.
    if (dir.Read(testing::kLog).find("transfered 20 min.") != std::string::npos) {
      EXPECT_EQ(johns, 180);
    }
    return johns == 180;
  };
  const Tally tally = KillAtEverySystemCall("transfer", run, dir, prepare, check);
  EXPECT_GT(tally.new_state, 0);
  EXPECT_GT(tally.old_state, 0);
}

// ---------------------------------------------------------------------------
// A VEDIRA run over deposits, withdrawals, a refund, a holder with two
// accounts and one nobody holds: after the kill and a whole second run the
// files are byte for byte what one whole run leaves.

TEST(KillAtEverySystemCall, VediraAppliesEachAccountOnce) {
  using namespace zivara::testing;
  if (!std::filesystem::exists(BuildDir() + "/VEDIRA")) GTEST_FAIL() << "build/VEDIRA has not been built";
  ScratchDir dir;
  const std::string users = UserFile({{"Sysop", "", 100}, {"Ann", "", 50}, {"Bob", "", 5}, {"Cy", "Cyrus", 30}});
  const std::string bank = zivara::testing::BankFile(
      {{"Ann", 100, 15}, {"Bob", 40, -20}, {"Nobody", 10, 5}, {"Cyrus", 0, 7}, {"Cy", 9, -3}, {"Dee", 1, 0}});
  ProgramRun run;
  run.path = BuildDir() + "/VEDIRA";
  run.args = {std::string("/B") + testing::kBankFile, "/UUSER.BBS", "/R"};
  run.cwd = dir.path().string();
  run.stdout_path = "/dev/null";
  run.timeout = std::chrono::seconds(20);
  const auto prepare = [&] {
    dir.Write(testing::kBankFile, bank);
    dir.Write("USER.BBS", users);
  };
  // What one whole run and a second one leave.
  prepare();
  ASSERT_EQ(testing::RunProgram(run).exit_code, 0);
  ASSERT_EQ(testing::RunProgram(run).exit_code, 0);
  const std::string bank_after = dir.Read(testing::kBankFile);
  const std::string users_after = dir.Read("USER.BBS");
  ASSERT_NE(bank_after, bank);
  ASSERT_NE(users_after, users);

  const auto check = [&] {
    const bool untouched = dir.Read(testing::kBankFile) == bank && dir.Read("USER.BBS") == users;
    const ProgramResult again = testing::RunProgram(run);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(dir.Read(testing::kBankFile), bank_after) << "an account applied twice or not at all";
    EXPECT_EQ(dir.Read("USER.BBS"), users_after) << "a holder's time applied twice or not at all";
    return !untouched;
  };
  KillAtEverySystemCall("VEDIRA", run, dir, prepare, check);
}

// ---------------------------------------------------------------------------
// The rewrites: a sort, a purge and the manager's deletion of marked
// accounts leave the old file or the new one, whole.

struct RewriteCase {
  const char* what;
  std::vector<std::string> args;
  std::string keys;  // typed at the local console
};

class KillDuringARewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(KillDuringARewrite, LeavesTheOldFileOrTheNewOne) {
  const RewriteCase& c = GetParam();
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  std::string bank = testing::HeaderBytes(5);
  const char* names[] = {"Zed Old", "Amy New", "Kim Old", "Bea New", "Lou Old"};
  for (int k = 0; k < 5; ++k) {
    const bool old = k % 2 == 0;
    std::string record = testing::BankRecordBytes(names[k], 10 * (k + 1), 0, 0, 2,
                                                  old ? "01 Jan 90 10:00:00" : testing::TodayAtMidnight());
    record[63] = static_cast<char>(old ? 1 : 0);  // the old ones marked
    bank += record;
  }
  ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.args = c.args;
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  run.stdin_path = dir / "keys";
  run.stdout_path = "/dev/null";
  run.timeout = std::chrono::seconds(20);
  dir.Write("keys", c.keys);
  const auto prepare = [&] { dir.Write(testing::kBankFile, bank); };
  prepare();
  ASSERT_EQ(testing::RunProgram(run).exit_code, 0);
  const std::string bank_after = dir.Read(testing::kBankFile);
  ASSERT_NE(bank_after, bank);
  const auto check = [&] {
    const std::string now = dir.Read(testing::kBankFile);
    EXPECT_TRUE(now == bank || now == bank_after) << "a file that is neither the old one nor the new one";
    return now == bank_after;
  };
  KillAtEverySystemCall(c.what, run, dir, prepare, check);
}

INSTANTIATE_TEST_SUITE_P(Runs, KillDuringARewrite,
                         ::testing::Values(RewriteCase{"sort", {"/SNAME"}, ""}, RewriteCase{"purge", {"/D30"}, ""},
                                           RewriteCase{"deletion", {"/E"}, "NEMQy"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace horasafe
