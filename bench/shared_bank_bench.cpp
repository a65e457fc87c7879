// Many lines calling at once on one bank data file: 1, 8 and 32 doors (or
// the numbers given) for a fixed time, each node calling again and again for
// its own caller, against the floor program (bench/floors/
// deposit_call_floor.cpp: a search a pass and the writes) on as many nodes.
//
// The board: the bank data file Horasafe.Dat in the board's folder, and a
// folder for each node (node01, node02, ...) holding its configuration file
// (HORASAFE.CFG: "BANK_FILE ../HORASAFE.DAT", so every line finds the one
// bank file), its last-user file (Lastuser.Bbs) and its log (HORA.LOG). Each
// node's caller ("Line Caller 01", ...) has an account among the last of the
// file, so every search reads nearly all of it. A call is the local call of
// deposit_call_bench: `HoraSafe /LHORA.LOG` in the node's folder,
// HORASAFE_COM1=none, the keys "D", Enter, the minutes, Enter, "Q", Enter on
// standard input and the screen on /dev/null; before each call the node's
// thread hands the caller's record over in the last-user file, as the host
// does. The floor runs in the same folder with the same keys, streams and
// environment through the same spawn, told its three files by name.
//
// Each round runs the door and then the floor (the floor first in odd
// rounds) at every number of nodes, each run for --seconds, on the bank file
// as it was at the start (what a run wrote put back after it). For each run:
//   calls/s    calls that ended with exit code 0, over the run's wall time
//              (from the first start to the end of the last call);
//   lock wait  per call, the time the program spent off the processor of
//              its own accord: its wall time less its time on a processor
//              less its time waiting in the run queue, both read from
//              /proc/PID/schedstat while it is a zombie (waitid WNOWAIT,
//              bench/child_run.hpp). Door and floor are measured alike from
//              outside, however they wait: the door sleeps between tries
//              for a lock, the floor blocks in F_SETLKW. The little that is
//              not lock wait (the spawn's share, page faults, the disk) is
//              what the 1-node row shows;
//   p90        the 90th percentile of the calls' wall times.
// After each run the bank data file is checked: every caller's balance is
// what it was plus the minutes of that node's calls that ended well, the
// header record counts one pass a call, every other account is as it was,
// and no call ended otherwise. A run that fails a check gives no figure.
// The summary gives the medians over the rounds and the medians of the
// rounds' door/floor ratios.
//
//   shared_bank_bench [--door=PATH] [--floor=PATH] [--floor-searches=N] [--accounts=N[,N...]]
//                     [--nodes=N[,N...]] [--seconds=N] [--rounds=N]
//                     [--minutes=N]
//
// Defaults: the built HoraSafe and floor, 100000 and 1000000 accounts, 1, 8
// and 32 nodes, 2 seconds a run, 3 rounds, a deposit of 1 minute. The files
// live in a folder under TMPDIR (or /tmp).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.hpp"
#include "bench/child_run.hpp"
#include "bench/door_bench_files.hpp"
#include "bench/round_figures.hpp"
#include "bench/zivara_data.hpp"

namespace {

namespace bench = horasafe::bench;
using Clock = std::chrono::steady_clock;
using horasafe::BankRecord;
using horasafe::kBankRecordSize;

constexpr std::int16_t kTimeRemaining = 45;
// A call that takes longer than this is taken for one that hangs; the door
// itself gives up on a lock after 30 seconds.
constexpr std::chrono::milliseconds kCallTimeLimit{90000};

struct Options : bench::DoorBenchOptions {
  std::vector<std::size_t> nodes;
  std::chrono::milliseconds run_time{2000};
};

std::string TwoDigits(std::size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", n);
  return text;
}

std::string CallerOf(std::size_t node) { return "Line Caller " + TwoDigits(node + 1); }

// How big a board is, and what each of its calls deposits, by name.
struct BoardShape {
  std::size_t accounts = 0;
  std::size_t nodes = 0;
  std::int16_t minutes = 0;
};

// The board of one size: the shared bank file and the nodes' folders.
class Board {
 public:
  explicit Board(const BoardShape& shape)
      : folder_("shared-bank-bench"), accounts_(shape.accounts), nodes_(shape.nodes) {
    std::vector<std::string> callers;
    for (std::size_t k = 0; k < shape.nodes; ++k) callers.push_back(CallerOf(k));
    bank_ = bench::BankWithCallersLast(shape.accounts, callers, bench::TodayAtMidnight());
    bench::WriteWholeFile(BankFile(), bank_, true);
    const std::string config = "BANK_FILE ../HORASAFE.DAT\r\n";
    const std::string keys = "D\r" + std::to_string(shape.minutes) + "\rQ\r";
    for (std::size_t k = 0; k < shape.nodes; ++k) {
      std::filesystem::create_directory(NodeFolder(k));
      bench::WriteWholeFile(NodeFolder(k) + "/HORASAFE.CFG", {config.begin(), config.end()});
      bench::WriteWholeFile(KeyFile(k), {keys.begin(), keys.end()});
      records_.push_back(bench::CallerRecord(CallerOf(k), kTimeRemaining, false));
    }
  }

  // The records a run writes put back as they were at the start, the logs gone.
  void Restore() const {
    bench::WriteAt(BankFile(), {bank_.begin(), bank_.begin() + kBankRecordSize}, 0);
    const std::size_t first = AccountOf(0);
    bench::WriteAt(BankFile(), {bank_.begin() + static_cast<long>(first * kBankRecordSize), bank_.end()},
                   first * kBankRecordSize);
    for (std::size_t k = 0; k < nodes_; ++k) ::unlink((NodeFolder(k) + "/HORA.LOG").c_str());
  }
  // What is wrong with the bank file after calls[k] calls of node k booked
  // their minutes; empty when nothing is.
  std::string Checked(const std::vector<long>& calls, std::int16_t minutes) const {
    const std::vector<std::uint8_t> bank = bench::ReadWholeFile(BankFile());
    if (bank.size() != bank_.size()) return "the bank data file changed its size";
    long all = 0;
    for (std::size_t k = 0; k < nodes_; ++k) {
      const std::size_t n = AccountOf(k);
      const long want = bench::RecordAt(bank_, n).Balance() + calls[k] * minutes;
      const long has = bench::RecordAt(bank, n).Balance();
      if (has != want) {
        return CallerOf(k) + " has " + std::to_string(has) + " minutes, the calls leave " + std::to_string(want);
      }
      all += calls[k];
    }
    const long passes = std::min(32000L, bench::RecordAt(bank_, 0).Balance() + all);
    if (bench::RecordAt(bank, 0).Balance() != passes) {
      return "the header record counts " + std::to_string(bench::RecordAt(bank, 0).Balance()) + " passes, not " +
             std::to_string(passes);
    }
    const std::size_t end = AccountOf(0) * kBankRecordSize;
    const auto differs = std::mismatch(bank.begin() + kBankRecordSize, bank.begin() + static_cast<long>(end),
                                       bank_.begin() + kBankRecordSize);
    if (differs.first != bank.begin() + static_cast<long>(end)) {
      return "account " + std::to_string((differs.first - bank.begin()) / kBankRecordSize) + " changed";
    }
    return {};
  }
  std::size_t Nodes() const { return nodes_; }
  void HandOver(std::size_t k) const { bench::WriteWholeFile(NodeFolder(k) + "/Lastuser.Bbs", records_[k]); }
  std::size_t AccountOf(std::size_t k) const { return bench::CallerAccountNumber(accounts_, nodes_, k); }
  std::string BankFile() const { return folder_ / "Horasafe.Dat"; }
  std::string NodeFolder(std::size_t k) const { return folder_ / ("node" + TwoDigits(k + 1)); }
  std::string KeyFile(std::size_t k) const { return folder_ / ("keys" + TwoDigits(k + 1)); }

 private:
  bench::ScratchFolder folder_;
  std::size_t accounts_;
  std::size_t nodes_;
  std::vector<std::uint8_t> bank_;
  std::vector<std::vector<std::uint8_t>> records_;
};

enum class Program { Door, Floor };

// The figures of one run.
struct RunFigures {
  double calls_per_second = 0;
  double lock_wait_ms = 0;  // mean per call
  double p90_ms = 0;
  long calls = 0;
  std::string failure;
};

bench::ChildCommand CommandFor(const Options& options, const Board& board, Program program, std::size_t k) {
  bench::ChildCommand command;
  if (program == Program::Door) {
    command.args = {options.door, "/LHORA.LOG"};
  } else {
    command.args = {options.floor, "--last-user=Lastuser.Bbs", "--bank=../Horasafe.Dat", "--log=HORA.LOG",
                    "--searches=" + std::to_string(options.floor_searches)};
  }
  command.folder = board.NodeFolder(k);
  command.input = board.KeyFile(k);
  command.env = bench::EnvironmentWith({"HORASAFE_COM1=none"});
  return command;
}

RunFigures MeasureRun(const Options& options, const Board& board, Program program, std::size_t nodes) {
  std::mutex mutex;
  std::vector<double> walls;
  std::vector<double> off_cpu;
  std::vector<long> calls(nodes, 0);
  std::string failure;
  std::atomic<bool> failed{false};
  const Clock::time_point start = Clock::now();
  const Clock::time_point stop = start + options.run_time;
  const auto node = [&](std::size_t k) {
    const bench::ChildCommand command = CommandFor(options, board, program, k);
    while (Clock::now() < stop && !failed.load()) {
      board.HandOver(k);
      const bench::ChildFigures figures = bench::RunChild(command, kCallTimeLimit);
      const std::lock_guard<std::mutex> lock(mutex);
      if (!figures.Clean()) {
        if (failure.empty()) failure = "a call on node " + std::to_string(k + 1) + " " + figures.Text();
        failed.store(true);
        return;
      }
      ++calls[k];
      walls.push_back(static_cast<double>(figures.wall) / 1e6);
      off_cpu.push_back(static_cast<double>(figures.OffCpu()) / 1e6);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < nodes; ++k) threads.emplace_back(node, k);
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  RunFigures figures;
  std::vector<long> all_calls(board.Nodes(), 0);  // the nodes left out of this run made none
  std::copy(calls.begin(), calls.end(), all_calls.begin());
  figures.failure = failure.empty() ? board.Checked(all_calls, options.minutes) : failure;
  for (const long c : calls) figures.calls += c;
  figures.calls_per_second = static_cast<double>(figures.calls) / seconds;
  figures.lock_wait_ms =
      off_cpu.empty() ? 0 : std::accumulate(off_cpu.begin(), off_cpu.end(), 0.0) / static_cast<double>(off_cpu.size());
  figures.p90_ms = bench::Percentile(walls, 0.9).value_or(0);
  board.Restore();
  return figures;
}

// The figures of one size and number of nodes over the rounds.
struct Cell {
  std::map<Program, std::vector<RunFigures>> runs;
  std::vector<double> throughput_ratios;  // door/floor calls per second, a round each
  std::vector<double> wait_ratios;
  std::vector<double> p90_ratios;
  std::string failure;
};

std::string Figure(const char* format, std::optional<double> value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

std::optional<double> MedianOf(const std::vector<RunFigures>& runs, double RunFigures::*field) {
  std::vector<double> values;
  values.reserve(runs.size());
  for (const RunFigures& r : runs) values.push_back(r.*field);
  return bench::Median(values);
}

void PrintTable(const Options& options, const std::map<std::size_t, std::map<std::size_t, Cell>>& cells) {
  std::printf("\nlocal deposit calls of %d minute(s) on one bank data file, %.1f s a run, %zu rounds, medians\n",
              options.minutes, static_cast<double>(options.run_time.count()) / 1000, options.rounds);
  std::printf("door:  %s\nfloor: %s (%zu searches a call)\n\n", options.door.c_str(), options.floor.c_str(),
              options.floor_searches);
  std::printf("%-9s %5s | %9s %9s %7s | %10s %10s %8s | %9s %9s %8s\n", "accounts", "nodes", "door c/s", "floor c/s",
              "ratio", "door wait", "floor wait", "ratio", "door p90", "floor p90", "ratio");
  std::printf("%-9s %5s | %9s %9s %7s | %10s %10s %8s | %9s %9s %8s\n", "", "", "", "", "", "ms/call", "ms/call", "",
              "ms", "ms", "");
  for (const auto& [accounts, by_nodes] : cells) {
    for (const auto& [nodes, cell] : by_nodes) {
      if (!cell.failure.empty()) {
        std::printf("%-9zu %5zu | %s; no figure taken\n", accounts, nodes, cell.failure.c_str());
        continue;
      }
      const auto& door = cell.runs.at(Program::Door);
      const auto& floor = cell.runs.at(Program::Floor);
      std::printf("%-9zu %5zu | %9s %9s %7s | %10s %10s %8s | %9s %9s %8s\n", accounts, nodes,
                  Figure("%.1f", MedianOf(door, &RunFigures::calls_per_second)).c_str(),
                  Figure("%.1f", MedianOf(floor, &RunFigures::calls_per_second)).c_str(),
                  Figure("%.3fx", bench::Median(cell.throughput_ratios)).c_str(),
                  Figure("%.2f", MedianOf(door, &RunFigures::lock_wait_ms)).c_str(),
                  Figure("%.2f", MedianOf(floor, &RunFigures::lock_wait_ms)).c_str(),
                  Figure("%.1fx", bench::Median(cell.wait_ratios)).c_str(),
                  Figure("%.2f", MedianOf(door, &RunFigures::p90_ms)).c_str(),
                  Figure("%.2f", MedianOf(floor, &RunFigures::p90_ms)).c_str(),
                  Figure("%.1fx", bench::Median(cell.p90_ratios)).c_str());
    }
  }
  std::printf("\nratio: door/floor of the same round (calls/s below 1: the door makes fewer calls)\n");
}

void MeasureSize(const Options& options, std::size_t accounts, std::map<std::size_t, Cell>& cells) {
  const std::size_t most = *std::max_element(options.nodes.begin(), options.nodes.end());
  const Board board({.accounts = accounts, .nodes = most, .minutes = options.minutes});
  for (std::size_t round = 0; round < options.rounds; ++round) {
    for (const std::size_t nodes : options.nodes) {
      Cell& cell = cells[nodes];
      if (!cell.failure.empty()) continue;
      const Program first = round % 2 == 0 ? Program::Door : Program::Floor;
      const Program second = first == Program::Door ? Program::Floor : Program::Door;
      std::map<Program, RunFigures> run;
      for (const Program program : {first, second}) {
        run[program] = MeasureRun(options, board, program, nodes);
        if (!run[program].failure.empty()) {
          cell.failure = (program == Program::Door ? "door: " : "floor: ") + run[program].failure;
          break;
        }
        cell.runs[program].push_back(run[program]);
      }
      if (!cell.failure.empty()) continue;
      const RunFigures& door = run[Program::Door];
      const RunFigures& floor = run[Program::Floor];
      if (floor.calls_per_second > 0) cell.throughput_ratios.push_back(door.calls_per_second / floor.calls_per_second);
      if (floor.lock_wait_ms > 0) cell.wait_ratios.push_back(door.lock_wait_ms / floor.lock_wait_ms);
      if (floor.p90_ms > 0) cell.p90_ratios.push_back(door.p90_ms / floor.p90_ms);
      std::fprintf(stderr, "%zu accounts, %zu nodes, round %zu: door %ld calls, floor %ld calls\n", accounts, nodes,
                   round + 1, door.calls, floor.calls);
    }
  }
}

Options ReadOptions(int argc, char** argv) {
  Options options;
  static_cast<bench::DoorBenchOptions&>(options) =
      bench::TakeDoorBenchOptions(argc, argv, {.rounds = 3, .minutes = 1, .time_remaining = kTimeRemaining});
  options.nodes = bench::TakeCounts(argc, argv, "--nodes", {1, 8, 32});
  options.run_time = std::chrono::milliseconds(1000 * bench::TakeCounts(argc, argv, "--seconds", {2}).back());
  if (*std::max_element(options.nodes.begin(), options.nodes.end()) > 99) {
    throw std::invalid_argument("--nodes takes at most 99");
  }
  bench::RequireNoneLeft(argc, argv);
  for (const std::size_t accounts : options.sizes) {
    if (accounts < *std::max_element(options.nodes.begin(), options.nodes.end())) {
      throw std::invalid_argument("--accounts must give every node's caller an account");
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ReadOptions(argc, argv);
    std::map<std::size_t, std::map<std::size_t, Cell>> cells;
    for (const std::size_t accounts : options.sizes) MeasureSize(options, accounts, cells[accounts]);
    PrintTable(options, cells);
    for (const auto& [accounts, by_nodes] : cells) {
      for (const auto& [nodes, cell] : by_nodes) {
        if (!cell.failure.empty()) return 1;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
}
