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

#include <algorithm>
#include <random>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/bank_file.hpp"
#include "tests/stress/stress_world.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/next_program.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vedira_fixtures.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::LockAsTheNextProgram;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ScratchDir;

constexpr char kStrace[] = "/usr/bin/strace";

// One place to kill: the n-th call of a kind.
struct KillPoint {
  std::string call;
  int nth;
};

// A run under strace. The leak checker of a sanitizer build cannot work
// under ptrace, so it is off there.
ProgramRun UnderStrace(const ProgramRun& run, std::vector<std::string> strace_args) {
  ProgramRun traced = run;
  traced.path = kStrace;
  traced.args = std::move(strace_args);
  traced.args.push_back("--");
  traced.args.push_back(run.path);
  traced.args.insert(traced.args.end(), run.args.begin(), run.args.end());
  traced.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return traced;
}

// Every system call of a whole run, read off its trace.
std::vector<KillPoint> PointsOf(const ProgramRun& run, const ScratchDir& scratch) {
  const std::string trace = scratch / "strace.out";
  const ProgramResult whole = testing::RunProgram(UnderStrace(run, {"-f", "-qq", "-o", trace}));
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
  return UnderStrace(run, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + point.call, "-e",
                           "inject=" + point.call + ":signal=KILL:when=" + std::to_string(point.nth)});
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

// John's call that gives Mary 20 minutes, at the console, typed from a
// file: the door's run, and what puts the board back before each run (the
// bank with `bank_after` after John's and Mary's accounts).
struct TransferCall {
  ProgramRun run;
  std::function<void()> prepare;
};

TransferCall JohnGivesMaryTwenty(const ScratchDir& dir, const std::string& bank_after) {
  const std::string john = testing::Caller().Video(0x00).str();
  const std::string bank = testing::HeaderBytes(5) + testing::BankRecordBytes(john.substr(0, 36), 200, 0, 0, 2) +
                           testing::BankRecordBytes("Mary Jones", 50) + bank_after;
  TransferCall call;
  call.run.path = BuildDir() + "/HoraSafe";
  call.run.args = {std::string("/L") + testing::kLog};
  call.run.cwd = dir.path().string();
  call.run.env = {"HORASAFE_COM1=none"};
  call.run.stdin_path = dir / "keys";
  call.run.stdout_path = "/dev/null";
  call.run.timeout = std::chrono::seconds(20);
  dir.Write("keys", std::string("Tmary\ry20\rQ"));
  dir.Write("HORASAFE.CFG", std::string("TRANSFER-OK\r\n"));
  call.prepare = [&dir, bank, john] {
    dir.Write(testing::kBankFile, bank);
    dir.Write(testing::kUserFile, john);
    std::filesystem::remove(dir / testing::kLog);
  };
  return call;
}

TEST(KillAtEverySystemCall, ATransferMovesAllItsMinutesOrNone) {
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  const TransferCall call = JohnGivesMaryTwenty(dir, testing::BankRecordBytes("Bob Smith", 90));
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
  const Tally tally = KillAtEverySystemCall("transfer", call.run, dir, call.prepare, check);
  EXPECT_GT(tally.new_state, 0);
  EXPECT_GT(tally.old_state, 0);
}

// ---------------------------------------------------------------------------
// An ending signal sent at each write of a deposit's pass or a transfer, as
// the call begins (strace's signal injection): the door ends on it, but one
// that comes while the door writes its records waits until the records and
// the log line are all written, so they tell the same story: the minutes
// booked in every one of them, or in none.

struct EndingSignal {
  int number;
  const char* name;  // as strace names it
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGQUIT, "QUIT"}, {SIGUSR1, "USR1"},
};

// The calls by which the door writes, removes or renames a file.
std::vector<KillPoint> WritePoints(const std::vector<KillPoint>& all) {
  const std::vector<std::string> writing = {"write",    "pwrite64", "fdatasync", "fsync",     "unlink",
                                            "unlinkat", "rename",   "renameat",  "renameat2", "ftruncate"};
  std::vector<KillPoint> points;
  for (const KillPoint& point : all) {
    if (std::find(writing.begin(), writing.end(), point.call) != writing.end()) points.push_back(point);
  }
  return points;
}

ProgramRun SignalledAt(const ProgramRun& run, const KillPoint& point, const EndingSignal& signal) {
  return UnderStrace(run, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + point.call, "-e",
                           "inject=" + point.call + ":signal=" + signal.name + ":when=" + std::to_string(point.nth)});
}

// Sends each signal at each write of the run; `check` looks at the files
// after the next program's lock and says whether the minutes were booked.
void SignalAtEveryWrite(const char* what, const ProgramRun& run, const ScratchDir& dir,
                        const std::function<void()>& prepare, const std::function<bool()>& check) {
  if (!std::filesystem::exists(kStrace)) {
    ADD_FAILURE() << "strace is not installed (tests/run-all installs it)";
    return;
  }
  prepare();
  const std::vector<KillPoint> points = WritePoints(PointsOf(run, dir));
  ASSERT_FALSE(points.empty());
  for (const EndingSignal& signal : kEndingSignals) {
    int booked = 0;
    for (const KillPoint& point : points) {
      SCOPED_TRACE(std::string(what) + ": SIG" + signal.name + " at " + point.call + " #" + std::to_string(point.nth));
      prepare();
      const ProgramResult r = testing::RunProgram(SignalledAt(run, point, signal));
      EXPECT_FALSE(r.timed_out);
      // strace ends with the status of the program it ran.
      EXPECT_TRUE(r.signal == signal.number || (r.exited && r.exit_code == 128 + signal.number))
          << "the door did not end on the signal: " << r.exit_code << " " << r.signal << " " << r.err;
      LockAsTheNextProgram(dir / testing::kBankFile);
      if (check()) ++booked;
      EXPECT_FALSE(std::filesystem::exists(dir / "Horasafe.Jnl")) << "the journal is still there";
      if (::testing::Test::HasFailure()) return;
    }
    std::printf("%s: SIG%s at %zu writes, %d with the minutes booked\n", what, signal.name, points.size(), booked);
    EXPECT_GT(booked, 0) << "SIG" << signal.name << " never came after the writes began";
  }
}

// John Smith deposits 10 of his 45 minutes into his account of 100.
TEST(SignalAtEveryWrite, ADepositIsInTheAccountTheCallersRecordAndTheLogOrInNone) {
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  const std::string john = testing::Caller().Video(0x00).str();
  const std::string bank = testing::HeaderBytes(5) + testing::BankRecordBytes(john.substr(0, 36), 100, 5, 0x47);
  ProgramRun run;
  run.path = BuildDir() + "/HoraSafe";
  run.args = {std::string("/L") + testing::kLog};
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  run.stdin_path = dir / "keys";
  run.stdout_path = "/dev/null";
  run.timeout = std::chrono::seconds(20);
  dir.Write("keys", std::string("D10\rQ"));
  dir.Write("HORASAFE.CFG", std::string("NEWACCOUNT 0\r\n"));
  const auto prepare = [&] {
    dir.Write(testing::kBankFile, bank);
    dir.Write(testing::kUserFile, john);
    std::filesystem::remove(dir / testing::kLog);
  };
  const auto check = [&] {
    const int balance = testing::FieldOf(dir.Read(testing::kBankFile), 1, testing::kBalanceAt);
    const int remaining = testing::I16At(dir.Read(testing::kUserFile), testing::kTimeRemainingAt);
    const bool logged = dir.Read(testing::kLog).find("Deposits 10 min.") != std::string::npos;
    EXPECT_TRUE(balance == 100 || balance == 110) << balance;
    const bool booked = balance == 110;
    EXPECT_EQ(remaining, booked ? 35 : 45) << "the account and the caller's record differ";
    EXPECT_EQ(logged, booked) << "the account and the log differ";
    return booked;
  };
  SignalAtEveryWrite("deposit", run, dir, prepare, check);
}

// John Smith gives Mary Jones 20 of his 200 minutes.
TEST(SignalAtEveryWrite, ATransferIsInBothAccountsAndTheLogOrInNone) {
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  const TransferCall call = JohnGivesMaryTwenty(dir, "");
  const auto check = [&] {
    const std::string now = dir.Read(testing::kBankFile);
    const int johns = testing::FieldOf(now, 1, testing::kBalanceAt);
    const int marys = testing::FieldOf(now, 2, testing::kBalanceAt);
    EXPECT_EQ(johns + marys, 250) << "minutes lost or made: John " << johns << ", Mary " << marys;
    const bool booked = johns == 180;
    const bool logged = dir.Read(testing::kLog).find("transfered 20 min.") != std::string::npos;
    EXPECT_EQ(logged, booked) << "the accounts and the log differ: John " << johns;
    return booked;
  };
  SignalAtEveryWrite("transfer", call.run, dir, call.prepare, check);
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

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.what; }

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
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// ---------------------------------------------------------------------------
// Under load: in each round four doors give minutes to one another on four
// lines while VEDIRA books the day's net, every one of them killed at a
// random moment of its usual run time. Transfers move minutes between
// accounts and VEDIRA moves each account's day's net into its holder's time
// online today, so after the last round, once the next program has locked
// the bank file, the balances add up to what they did at the start and each
// holder's time online today and day's net add up to what they were given.

constexpr int kLoadRounds = HORASAFE_KILL_RUNS;
constexpr int kDayNet = 5;  // added to every account before each round

std::vector<std::string> AccountHolders() {
  std::vector<std::string> names;
  for (const stress::Holder& h : stress::Holders()) {
    if (h.has_account) names.push_back(h.name);
  }
  return names;
}

// Adds the round's day's net to every account, as a pass of the door would
// book it, and gives it a new transfer allowance, under the exclusive lock.
void AddDayNet(const std::string& bank_path) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(bank_path));
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  for (std::int32_t n = 1; n < bank.RecordCount(); ++n) {
    BankRecord account;
    bank.ReadRecord(n, account);
    account.SetTodayNet(static_cast<std::int16_t>(account.TodayNet() + kDayNet));
    account.SetTransferredToday(0);  // a new allowance for every round
    bank.WriteRecord(n, account);
  }
}

TEST(KillUnderLoad, DoorsAndVediraKilledAtRandomLoseMakeAndRepeatNothing) {
  if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  ScratchDir dir;
  const stress::StartState start = stress::WriteStart(dir, false);
  const std::vector<std::string> holders = AccountHolders();
  const std::string bank_path = dir / stress::kBankFile;
  constexpr int kDoors = 4;

  std::vector<ProgramRun> runs;
  for (int line = 1; line <= kDoors; ++line) {
    const std::string& caller = holders[static_cast<std::size_t>(line - 1)];
    const std::string& recipient = holders[static_cast<std::size_t>(line % kDoors)];
    dir.Write(stress::LastUserFileOf(line), stress::UserRecordOf(caller));
    dir.Write("keys" + std::to_string(line), "T" + recipient + "\ry" + std::to_string(line + 2) + "\rQ");
    ProgramRun door;
    door.path = BuildDir() + "/HoraSafe";
    door.args = {"/T" + std::to_string(line), "/L" + stress::DoorLogOf(line)};
    door.cwd = dir.path().string();
    door.env = {"HORASAFE_COM1=none"};
    door.stdin_path = dir / ("keys" + std::to_string(line));
    door.stdout_path = "/dev/null";
    door.timeout = std::chrono::seconds(30);
    runs.push_back(door);
  }
  ProgramRun vedira;
  vedira.path = BuildDir() + "/VEDIRA";
  vedira.args = {std::string("/B") + stress::kBankFile, std::string("/U") + stress::kUserFile};
  vedira.cwd = dir.path().string();
  vedira.stdout_path = "/dev/null";
  vedira.timeout = std::chrono::seconds(30);
  runs.push_back(vedira);

  // The usual time of a round with nothing killed.
  const auto round = [&](const std::vector<std::optional<std::chrono::microseconds>>& kills) {
    AddDayNet(bank_path);
    std::vector<ProgramResult> results(runs.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      threads.emplace_back([&, k] {
        ProgramRun run = runs[k];
        run.kill_after = kills[k];
        results[k] = testing::RunProgram(run);
      });
    }
    for (std::thread& t : threads) t.join();
    return results;
  };
  const auto started = std::chrono::steady_clock::now();
  for (const ProgramResult& r : round(std::vector<std::optional<std::chrono::microseconds>>(runs.size()))) {
    EXPECT_TRUE(r.exited && r.exit_code == 0) << r.exit_code << " " << r.err;
  }
  const auto usual = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  int rounds = 1;
  int killed = 0;
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> delays(0, usual.count());
  for (int i = 0; i < kLoadRounds && !::testing::Test::HasFailure(); ++i, ++rounds) {
    std::vector<std::optional<std::chrono::microseconds>> kills;
    for (std::size_t k = 0; k < runs.size(); ++k) kills.emplace_back(std::chrono::microseconds(delays(random)));
    for (const ProgramResult& r : round(kills)) {
      EXPECT_FALSE(r.timed_out);
      if (r.signal == SIGKILL) ++killed;
    }
  }
  LockAsTheNextProgram(bank_path);

  const std::string bank = dir.Read(stress::kBankFile);
  const std::string users = dir.Read(stress::kUserFile);
  int total = 0;
  for (std::size_t n = 1; n * testing::kRecord < bank.size(); ++n) {
    total += testing::FieldOf(bank, n, testing::kBalanceAt);
    const std::string name = testing::RecordOf(bank, n).substr(0, 36);
    const std::size_t at = users.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    const int time_on = testing::I16At(users, at + 162);
    const int net = testing::FieldOf(bank, n, testing::kTodayNetAt);
    EXPECT_EQ(time_on + net, stress::kStartTimeOnToday + rounds * kDayNet)
        << name.c_str() << ": a day's net lost or applied twice (time on today " << time_on << ", net " << net << ")";
  }
  int start_total = 0;
  for (const auto& [name, balance] : start.balance) start_total += balance;
  EXPECT_EQ(total, start_total) << "minutes lost or made by the transfers";
  EXPECT_FALSE(std::filesystem::exists(dir / "Horasafe.Jnl"));
  int transfers = 0;
  for (int line = 1; line <= kDoors; ++line) {
    for (const std::string& entry : testing::LogLines(dir.Read(stress::DoorLogOf(line)))) {
      if (entry.find("transfered") != std::string::npos) ++transfers;
    }
  }
  EXPECT_GT(transfers, 0) << "no transfer was booked";
  std::printf(
      "under load: %d rounds of %zu programs, %d killed (seed %u), %d transfers logged; balances add up, "
      "no day's net lost or applied twice\n",
      rounds, runs.size(), killed, seed, transfers);
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace horasafe
