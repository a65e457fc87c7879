// How long a local deposit call of the door takes against its floor, the
// least such a call does (bench/floors/deposit_call_floor.cpp: a search of
// the bank data file for each of the call's two passes, as every pass looks
// afresh, and the writes; --floor-searches=1 leaves the second pass's search
// out of the floor). For each size, the door is started the
// way the sysop starts it at the local console: in a folder of its own
// holding the last-user file (Lastuser.Bbs) and the bank data file
// (Horasafe.Dat) and no configuration file, as `HoraSafe /LHORA.LOG` (a log
// beside them), HORASAFE_COM1=none (no caller's line), the keys "D", Enter,
// the minutes, Enter, "Q", Enter on standard input (the caller has no hot
// keys) and the screen on /dev/null. The caller's account is the last of the
// file, so every search reads all of it. The floor is started in the same
// folder with the same keys, streams and environment, through the same
// spawn, and is told the three files by name.
//
// Each round runs both once, the door first in even rounds and the floor
// first in odd ones, each on the files as they were before the first call
// (the two records a call writes and the last-user file put back, the log
// removed, outside the timing). A call counts only when it ended with exit
// code 0, raised the account's balance by the minutes, took them off the
// caller's time remaining and left every other account as it was; otherwise
// the size is reported with the reason and no figure.
//
// The wall time runs from the spawn to the end of the program; the time on a
// processor comes from /proc/PID/schedstat while the program is a zombie
// (bench/child_run.hpp). The summary gives for each size the medians over
// the rounds and the median of the rounds' door/floor ratios.
//
//   deposit_call_bench [--door=PATH] [--floor=PATH] [--floor-searches=N] [--accounts=N[,N...]]
//                      [--rounds=N] [--minutes=N]
//
// The door defaults to the built HoraSafe, the floor to the built one; the
// sizes to 100000 and 1000000 accounts, 11 rounds, a deposit of 10 minutes
// (of the caller's 45). The files live in a folder under TMPDIR (or /tmp);
// set TMPDIR to measure on another file system.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_options.hpp"
#include "bench/child_run.hpp"
#include "bench/door_bench_files.hpp"
#include "bench/round_figures.hpp"
#include "bench/zivara_data.hpp"
#include "files/user_record.hpp"

namespace {

namespace bench = horasafe::bench;
using horasafe::BankRecord;
using horasafe::kBankRecordSize;
using horasafe::UserRecord;

constexpr char kCallerName[] = "John Caller";
constexpr std::int16_t kTimeRemaining = 45;
constexpr char kLastVisit[] = "05 Mar 26 14:07:09";
// A call that takes longer than this is taken for one that hangs.
constexpr std::chrono::milliseconds kCallTimeLimit{120000};

using Options = bench::DoorBenchOptions;

// The folder of one size and the files as they were before the first call.
class Workspace {
 public:
  explicit Workspace(std::size_t accounts)
      : folder_("deposit-call-bench"),
        accounts_(accounts),
        last_user_(bench::CallerRecord(kCallerName, kTimeRemaining, false)),
        bank_(bench::BankWithCallersLast(accounts, {kCallerName}, kLastVisit)) {
    std::filesystem::create_directory(Folder());
    bench::WriteWholeFile(BankFile(), bank_, true);
    Restore();
  }

  void WriteKeys(std::int16_t minutes) const {
    const std::string keys = "D\r" + std::to_string(minutes) + "\rQ\r";
    bench::WriteWholeFile(KeyFile(), {keys.begin(), keys.end()});
  }
  // The files as before the first call: the caller's account and the header
  // record put back, the caller's record handed over anew, the log gone.
  void Restore() const {
    const std::size_t n = AccountNumber();
    bench::WriteAt(BankFile(), {&bank_[n * kBankRecordSize], &bank_[(n + 1) * kBankRecordSize]}, n * kBankRecordSize);
    bench::WriteAt(BankFile(), {bank_.begin(), bank_.begin() + kBankRecordSize}, 0);
    bench::WriteWholeFile(LastUserFile(), last_user_);
    ::unlink(LogFile().c_str());
  }
  // Why the call did not book the deposit; empty when it did.
  std::string Checked(std::int16_t minutes) const {
    const std::vector<std::uint8_t> bank = bench::ReadWholeFile(BankFile());
    if (bank.size() != bank_.size()) return "the bank data file changed its size";
    const std::size_t n = AccountNumber();
    const int raised = bench::RecordAt(bank, n).Balance() - bench::RecordAt(bank_, n).Balance();
    if (raised != minutes) return "the balance rose by " + std::to_string(raised);
    const std::vector<std::uint8_t> record = bench::ReadWholeFile(LastUserFile());
    UserRecord caller;
    std::copy_n(record.begin(), std::min(record.size(), horasafe::kUserRecordBaseSize), caller.data());
    if (caller.TimeRemaining() != kTimeRemaining - minutes) {
      return "the caller has " + std::to_string(caller.TimeRemaining()) + " minutes left";
    }
    const auto end = bank.begin() + static_cast<long>(n * kBankRecordSize);
    const auto differs = std::mismatch(bank.begin() + kBankRecordSize, end, bank_.begin() + kBankRecordSize);
    if (differs.first != end)
      return "account " + std::to_string((differs.first - bank.begin()) / kBankRecordSize) + " changed";
    return {};
  }
  std::size_t AccountNumber() const { return bench::CallerAccountNumber(accounts_, 1, 0); }
  std::string Folder() const { return folder_ / "node"; }
  std::string KeyFile() const { return folder_ / "keys"; }
  std::string BankFile() const { return folder_ / "node/Horasafe.Dat"; }
  std::string LastUserFile() const { return folder_ / "node/Lastuser.Bbs"; }
  std::string LogFile() const { return folder_ / "node/HORA.LOG"; }

 private:
  bench::ScratchFolder folder_;
  std::size_t accounts_;
  std::vector<std::uint8_t> last_user_;
  std::vector<std::uint8_t> bank_;
};

// The figures of one program at one size, a value a round.
struct Series {
  std::vector<double> wall_ms;
  std::vector<double> cpu_ms;
  std::vector<double> off_cpu_ms;
};

struct SizeResult {
  std::size_t accounts = 0;
  Series door;
  Series floor;
  std::vector<double> ratios;  // door/floor wall time, a round each
  std::string failure;         // why there is no figure
};

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// One call of the program; the reason it failed, or empty.
std::string TimedCall(const Workspace& files, const bench::ChildCommand& command, std::int16_t minutes, Series& series,
                      double& wall_ms) {
  files.Restore();
  const bench::ChildFigures figures = bench::RunChild(command, kCallTimeLimit);
  if (!figures.Clean()) return figures.Text();
  std::string wrong = files.Checked(minutes);
  if (!wrong.empty()) return wrong;
  wall_ms = Ms(figures.wall);
  series.wall_ms.push_back(wall_ms);
  series.cpu_ms.push_back(Ms(figures.on_cpu));
  series.off_cpu_ms.push_back(Ms(figures.OffCpu()));
  return {};
}

SizeResult MeasureSize(const Options& options, std::size_t accounts) {
  SizeResult result;
  result.accounts = accounts;
  const Workspace files(accounts);
  files.WriteKeys(options.minutes);
  const std::vector<std::string> env = bench::EnvironmentWith({"HORASAFE_COM1=none"});
  bench::ChildCommand door{{options.door, "/LHORA.LOG"}, files.Folder(), files.KeyFile(), "/dev/null", -1, env};
  bench::ChildCommand floor{{options.floor, "--last-user=Lastuser.Bbs", "--bank=Horasafe.Dat", "--log=HORA.LOG",
                             "--searches=" + std::to_string(options.floor_searches)},
                            files.Folder(),
                            files.KeyFile(),
                            "/dev/null",
                            -1,
                            env};
  for (std::size_t round = 0; round < options.rounds && result.failure.empty(); ++round) {
    double door_ms = 0;
    double floor_ms = 0;
    const auto run_door = [&] {
      const std::string why = TimedCall(files, door, options.minutes, result.door, door_ms);
      if (!why.empty()) result.failure = "the door: " + why;
    };
    const auto run_floor = [&] {
      const std::string why = TimedCall(files, floor, options.minutes, result.floor, floor_ms);
      if (!why.empty() && result.failure.empty()) result.failure = "the floor: " + why;
    };
    if (round % 2 == 0) {
      run_door();
      if (result.failure.empty()) run_floor();
    } else {
      run_floor();
      if (result.failure.empty()) run_door();
    }
    if (result.failure.empty() && floor_ms > 0) result.ratios.push_back(door_ms / floor_ms);
  }
  files.Restore();
  return result;
}

std::string Figure(const char* format, std::optional<double> value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

void PrintTable(const Options& options, const std::vector<SizeResult>& results) {
  std::printf("\ndeposit call of %d minutes, the caller's account last; %zu rounds, medians\n", options.minutes,
              options.rounds);
  std::printf("door:  %s\nfloor: %s (%zu searches a call)\n\n", options.door.c_str(), options.floor.c_str(),
              options.floor_searches);
  std::printf("%-10s %10s %10s %11s %12s %12s %12s %12s\n", "accounts", "door ms", "floor ms", "door/floor",
              "door cpu ms", "floor cpu", "door off-cpu", "floor off-cpu");
  for (const SizeResult& r : results) {
    if (!r.failure.empty()) {
      std::printf("%-10zu %s; no figure taken\n", r.accounts, r.failure.c_str());
      continue;
    }
    std::printf(
        "%-10zu %10s %10s %11s %12s %12s %12s %12s\n", r.accounts,
        Figure("%.2f", bench::Median(r.door.wall_ms)).c_str(), Figure("%.2f", bench::Median(r.floor.wall_ms)).c_str(),
        Figure("%.2fx", bench::Median(r.ratios)).c_str(), Figure("%.2f", bench::Median(r.door.cpu_ms)).c_str(),
        Figure("%.2f", bench::Median(r.floor.cpu_ms)).c_str(), Figure("%.2f", bench::Median(r.door.off_cpu_ms)).c_str(),
        Figure("%.2f", bench::Median(r.floor.off_cpu_ms)).c_str());
  }
}

Options ReadOptions(int argc, char** argv) {
  Options options =
      bench::TakeDoorBenchOptions(argc, argv, {.rounds = 11, .minutes = 10, .time_remaining = kTimeRemaining});
  bench::RequireNoneLeft(argc, argv);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ReadOptions(argc, argv);
    std::vector<SizeResult> results;
    for (const std::size_t accounts : options.sizes) {
      results.push_back(MeasureSize(options, accounts));
      std::fprintf(stderr, "%zu accounts measured\n", accounts);
    }
    PrintTable(options, results);
    for (const SizeResult& r : results) {
      if (!r.failure.empty()) return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
}
