// How long a sort of the bank data file takes against the least I/O any
// crash-safe rewrite of the file needs. For each size, one benchmark sorts
// the file by each key in the normal order (SortBankFile, in this process,
// as the manager and the sort run call it: the index read in blocks, the
// heapsorts, the rewrite through HoraSafe.Tmp with its flush, rename and
// reopening), and one does only the floor: read the file whole, write a copy
// beside it, flush the copy to disk, rename it over the file. Each timed run
// starts from the unsorted file, put back on disk outside the timing. The
// summary at the end puts them side by side, and shows the time per
// n log2 n accounts of each size to show how the sort grows.
//
//   sort_bench [benchmark options] [--accounts=N[,N...]]
//
// The sizes default to 500, 1000 and 2499 accounts (the largest file the
// callers let the sort have). The files live in a folder under TMPDIR (or
// /tmp); set TMPDIR to measure on another file system.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/rewrite_bench_support.hpp"
#include "files/bank_file.hpp"
#include "files/bank_record.hpp"
#include "manager/sort.hpp"
#include "util/program_exit.hpp"

namespace {

namespace bench = horasafe::bench;
using horasafe::BankFile;
using horasafe::BankRecord;
using horasafe::SortKey;

// A header and `accounts` accounts of made-up holders: names from a few
// dozen first names and surnames (so that the name sort meets runs of equal
// surname keys), visits over the years on both sides of 2000, balances from
// below 0 to the thousands. The same size always gives the same bytes.
std::vector<std::uint8_t> UnsortedBankFile(std::size_t accounts) {
  const char* first_names[] = {"Ann", "Bob", "Cy",   "Di",  "Ed",   "Flo",  "Gus", "Hal",  "Ida", "Jo",  "Kim", "Lou",
                               "Max", "Ned", "Olga", "Pat", "Quin", "Rose", "Sam", "Tess", "Uma", "Vic", "Wes", "Zoe"};
  const char* surnames[] = {"Smith",   "Smithers", "Jones",  "Brown",    "McDonald", "Adams",   "Baker",   "Cole",
                            "Miller",  "Wilson",   "Taylor", "Anderson", "Thomas",   "Jackson", "White",   "Harris",
                            "Martin",  "Garcia",   "Clark",  "Lewis",    "Walker",   "Hall",    "Young",   "King",
                            "Wright",  "Lopez",    "Hill",   "Scott",    "Green",    "Evans",   "Edwards", "Collins",
                            "Stewart", "Morris",   "Rogers", "Reed",     "Cook",     "Morgan",  "Bell",    "Murphy"};
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::mt19937 random(static_cast<std::uint32_t>(accounts));
  std::vector<std::uint8_t> file((accounts + 1) * horasafe::kBankRecordSize);
  const auto put = [&file](std::size_t n, const BankRecord& record) {
    std::copy(record.data(), record.data() + horasafe::kBankRecordSize, &file[n * horasafe::kBankRecordSize]);
  };
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("05 Mar 93 14:07:09");
  header.SetBalance(5);
  put(0, header);
  for (std::size_t n = 1; n <= accounts; ++n) {
    BankRecord account;
    account.SetName(std::string(first_names[random() % std::size(first_names)]) + " " +
                    surnames[random() % std::size(surnames)]);
    char visit[24];
    std::snprintf(visit, sizeof visit, "%02u %s %02u %02u:%02u:%02u", static_cast<unsigned>(random() % 28 + 1),
                  months[random() % 12], static_cast<unsigned>(random() % 40 + 90) % 100,
                  static_cast<unsigned>(random() % 24), static_cast<unsigned>(random() % 60),
                  static_cast<unsigned>(random() % 60));
    account.SetLastVisit(visit);
    account.SetBalance(static_cast<std::int16_t>(static_cast<int>(random() % 3000) - 200));
    account.SetPrivLevel(2);
    put(n, account);
  }
  return file;
}

// The bank file of one size in a folder of its own, with its unsorted bytes
// kept to put back before every timed run.
class Workspace {
 public:
  explicit Workspace(std::size_t accounts) : unsorted_(UnsortedBankFile(accounts)), folder_("sort-bench") { Restore(); }
  void Restore() const {
    std::filesystem::remove(TempFile());
    bench::PutBack(BankFile(), unsorted_);
  }
  std::string BankFile() const { return folder_ / "Horasafe.Dat"; }
  std::string TempFile() const { return folder_ / "HoraSafe.Tmp"; }

 private:
  std::vector<std::uint8_t> unsorted_;
  bench::BenchFolder folder_;
};

void Sort(benchmark::State& state, const Workspace& files, SortKey key) {
  for (auto _ : state) {
    state.PauseTiming();
    files.Restore();
    state.ResumeTiming();
    try {
      BankFile bank;
      if (!bank.Open(files.BankFile())) {
        state.SkipWithError("cannot open the bank file");
        break;
      }
      if (!horasafe::SortBankFile(bank, key, true, horasafe::SortScreen{})) {
        state.SkipWithError("the sort left the file as it was");
        break;
      }
    } catch (const horasafe::ProgramExit& end) {
      state.SkipWithError(end.report().c_str());
      break;
    }
  }
}

const char* const kKeys[] = {"name", "date", "amount"};

void PrintTable(const std::map<std::size_t, bench::SizeFigures>& sizes) {
  std::printf("\n%-9s %9s %9s %9s %9s %11s %11s %11s\n", "accounts", "name ms", "date ms", "amount ms", "floor ms",
              "name/floor", "date/floor", "amount/floor");
  double worst = 0;
  for (const auto& [accounts, figures] : sizes) {
    std::printf("%-9zu %9s %9s %9s %9s %11s %11s %11s\n", accounts, bench::Figure("%.2f", figures.Ms("name")).c_str(),
                bench::Figure("%.2f", figures.Ms("date")).c_str(), bench::Figure("%.2f", figures.Ms("amount")).c_str(),
                bench::Figure("%.2f", figures.Ms("floor")).c_str(), figures.Ratio("name", "floor").c_str(),
                figures.Ratio("date", "floor").c_str(), figures.Ratio("amount", "floor").c_str());
    bench::PrintMissingFigures(figures, 10);
    const auto floor = figures.Ms("floor");
    for (const char* key : kKeys) {
      if (const auto ms = figures.Ms(key); ms && floor && *floor > 0) worst = std::max(worst, *ms / *floor);
    }
  }
  if (worst > 0) std::printf("largest sort/floor: %.2fx (at most 3x wanted)\n", worst);

  // Nanoseconds per n log2 n: for the whole sort, and for what it takes
  // beyond the floor (its own reads, heapsorts and record-by-record writes).
  std::printf("\nns per n log2 n  %9s %9s %9s %13s %13s %13s\n", "name", "date", "amount", "name-floor", "date-floor",
              "amount-floor");
  for (const auto& size : sizes) {
    const std::size_t accounts = size.first;
    const bench::SizeFigures& figures = size.second;
    const double n_log_n =
        static_cast<double>(accounts) * std::log2(static_cast<double>(std::max<std::size_t>(accounts, 2)));
    const auto per = [&](std::optional<double> ms) -> std::optional<double> {
      if (!ms) return std::nullopt;
      return *ms * 1e6 / n_log_n;
    };
    const auto beyond = [&](const char* key) -> std::optional<double> {
      const auto ms = figures.Ms(key);
      const auto floor = figures.Ms("floor");
      if (!ms || !floor) return std::nullopt;
      return per(*ms - *floor);
    };
    std::printf("%-16zu %9s %9s %9s %13s %13s %13s\n", accounts, bench::Figure("%.1f", per(figures.Ms("name"))).c_str(),
                bench::Figure("%.1f", per(figures.Ms("date"))).c_str(),
                bench::Figure("%.1f", per(figures.Ms("amount"))).c_str(), bench::Figure("%.1f", beyond("name")).c_str(),
                bench::Figure("%.1f", beyond("date")).c_str(), bench::Figure("%.1f", beyond("amount")).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<Workspace>> workspaces;
  const auto add_size = [&workspaces](std::size_t accounts) {
    const Workspace& files = *workspaces.emplace_back(std::make_unique<Workspace>(accounts));
    bench::AddRun("name", accounts, [&files](benchmark::State& state) { Sort(state, files, SortKey::Name); });
    bench::AddRun("date", accounts, [&files](benchmark::State& state) { Sort(state, files, SortKey::Date); });
    bench::AddRun("amount", accounts, [&files](benchmark::State& state) { Sort(state, files, SortKey::Amount); });
    bench::AddRun("floor", accounts, [&files](benchmark::State& state) {
      bench::TimeRewriteFloor(
          state, [&files] { files.Restore(); }, files.BankFile(), files.TempFile());
    });
  };
  return bench::RunBenchmarks(argc, argv, {500, 1000, 2499}, add_size, PrintTable);
}
