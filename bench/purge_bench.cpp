// How long a purge run of the door takes against the least I/O any
// crash-safe rewrite that drops the old accounts needs. For each size, one
// benchmark starts the built HoraSafe the way the sysop starts it at the DOS
// prompt: `HoraSafe /D30` in a folder of its own holding nothing but
// Horasafe.Dat (no configuration file), HORASAFE_COM1=none, standard input
// from /dev/null and the screen going to a file. A third of the accounts
// were last seen more than 30 days ago, so the run marks them and rewrites
// the file through Bankfile.Tmp without them. Beside it, an in-process
// floor reads the file whole, writes the accounts to keep to a copy, flushes
// the copy to disk and renames it over the file. Each timed run starts from
// the first file, put back outside the timing. The summary at the end puts
// them side by side.
//
// A run that does not end with exit code 0 (a build without the purge ends
// with 1), that does not end within the time limit, or that leaves other
// accounts than the young ones, is reported as such and gives no figure.
//
//   purge_bench [benchmark options] [--accounts=N[,N...]]
//
// The sizes default to 100000 accounts. The files live in a folder under
// TMPDIR (or /tmp); set TMPDIR to measure on another file system.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/rewrite_bench_support.hpp"
#include "files/bank_record.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace bench = horasafe::bench;
using horasafe::BankRecord;
using horasafe::kBankRecordSize;

constexpr int kDays = 30;
// A run that takes longer than this is taken for one that hangs.
constexpr std::chrono::seconds kRunTimeLimit{120};

// The date-time text of the local time `days` days before now.
std::string DaysAgo(int days) {
  const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm local{};
  localtime_r(&then, &local);
  char text[24];
  std::strftime(text, sizeof text, "%d %b %y %H:%M:%S", &local);
  return text;
}

// The first file of one size, and which of its records a purge keeps.
struct PurgeFiles {
  std::vector<std::uint8_t> bank;
  std::vector<bool> keep;          // by record number, the header record kept
  std::vector<std::uint8_t> kept;  // the accounts a purge leaves, in order
};

// Every third account was last seen 40 to 400 days ago, the others within
// the last 20 days: no visit near the limit, so the hour of the run does not
// matter.
PurgeFiles FilesWithAThirdOld(std::size_t accounts) {
  PurgeFiles files;
  files.bank.resize((accounts + 1) * kBankRecordSize);
  files.keep.assign(accounts + 1, true);
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit(DaysAgo(1000));
  header.SetBalance(5);
  std::copy(header.data(), header.data() + kBankRecordSize, files.bank.begin());
  for (std::size_t n = 1; n <= accounts; ++n) {
    const bool old = n % 3 == 0;
    BankRecord account;
    char name[40];
    std::snprintf(name, sizeof name, "Mary Caller%07zu", n);
    account.SetName(name);
    account.SetLastVisit(DaysAgo(old ? 40 + static_cast<int>(n % 361) : static_cast<int>(n % 21)));
    account.SetBalance(static_cast<std::int16_t>(n % 200 + 1));
    account.SetPrivLevel(2);
    std::copy(account.data(), account.data() + kBankRecordSize, files.bank.begin() + n * kBankRecordSize);
    files.keep[n] = !old;
    if (!old) files.kept.insert(files.kept.end(), account.data(), account.data() + kBankRecordSize);
  }
  return files;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The door's folder with nothing in it but the bank file, with the first
// contents kept to put back before every timed run.
class Workspace {
 public:
  explicit Workspace(std::size_t accounts) : files_(FilesWithAThirdOld(accounts)), folder_("purge-bench") {
    std::filesystem::create_directory(Folder());
    Restore();
  }
  // The folder as before the first run: what a run wrote (Bankfile.Tmp, a
  // log) is gone, the bank file has its first bytes.
  void Restore() const {
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      if (entry.path() != BankFile()) std::filesystem::remove_all(entry.path());
    }
    bench::PutBack(BankFile(), files_.bank);
  }
  // Whether the bank file holds the accounts to keep and no others (the
  // header record is the door's business).
  bool HoldsTheYoungAccounts() const {
    const std::vector<std::uint8_t> now = ReadWholeFile(BankFile());
    return now.size() == kBankRecordSize + files_.kept.size() &&
           std::equal(files_.kept.begin(), files_.kept.end(), now.begin() + kBankRecordSize);
  }
  const std::vector<bool>& keep() const { return files_.keep; }
  std::string Folder() const { return folder_ / "node"; }
  std::string BankFile() const { return folder_ / "node/Horasafe.Dat"; }
  std::string TempFile() const { return folder_ / "node/Bankfile.Tmp"; }
  std::string ScreenFile() const { return folder_ / "screen"; }

 private:
  PurgeFiles files_;
  bench::BenchFolder folder_;
};

// Why a run gives no figure, in a few words and the last line it showed.
std::string Why(const horasafe::testing::ProgramResult& result, const std::string& screen) {
  std::string why = "HoraSafe /D" + std::to_string(kDays) + " ";
  if (result.timed_out) {
    why += "did not end within " + std::to_string(kRunTimeLimit.count()) + " s";
  } else if (result.exited) {
    why += "ended with exit code " + std::to_string(result.exit_code);
  } else {
    why += "was ended by signal " + std::to_string(result.signal);
  }
  if (screen.find("not part of this build") != std::string::npos) why += " (the purge is not part of this build yet)";
  return why;
}

void PurgeRun(benchmark::State& state, const Workspace& files) {
  horasafe::testing::ProgramRun purge;
  purge.path = HORASAFE_DOOR_PATH;
  purge.args = {"/D" + std::to_string(kDays)};
  purge.cwd = files.Folder();
  purge.env = {"HORASAFE_COM1=none"};
  purge.stdout_path = files.ScreenFile();
  purge.timeout = kRunTimeLimit;
  for (auto _ : state) {
    state.PauseTiming();
    files.Restore();
    state.ResumeTiming();
    horasafe::testing::ProgramResult result;
    try {
      result = horasafe::testing::RunProgram(purge);
    } catch (const std::exception& e) {
      state.SkipWithError((std::string("HoraSafe could not be started: ") + e.what()).c_str());
      break;
    }
    if (result.timed_out || !result.exited || result.exit_code != 0) {
      const std::vector<std::uint8_t> screen = ReadWholeFile(files.ScreenFile());
      state.SkipWithError(Why(result, std::string(screen.begin(), screen.end())).c_str());
      break;
    }
    state.PauseTiming();
    const bool right = files.HoldsTheYoungAccounts();
    state.ResumeTiming();
    if (!right) {
      state.SkipWithError("the purged file holds other accounts than the young ones");
      break;
    }
  }
}

void PrintTable(const std::map<std::size_t, bench::SizeFigures>& sizes) {
  std::printf("\n%-10s %10s %10s %12s\n", "accounts", "purge ms", "floor ms", "purge/floor");
  for (const auto& [accounts, figures] : sizes) {
    std::printf("%-10zu %10s %10s %12s\n", accounts, bench::Figure("%.2f", figures.Ms("purge")).c_str(),
                bench::Figure("%.2f", figures.Ms("floor")).c_str(), figures.Ratio("purge", "floor").c_str());
    bench::PrintMissingFigures(figures, 11);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<Workspace>> workspaces;
  const auto add_size = [&workspaces](std::size_t accounts) {
    const Workspace& files = *workspaces.emplace_back(std::make_unique<Workspace>(accounts));
    bench::AddRun("purge", accounts, [&files](benchmark::State& state) { PurgeRun(state, files); });
    bench::AddRun("floor", accounts, [&files](benchmark::State& state) {
      bench::TimeRewriteFloor(
          state, [&files] { files.Restore(); }, files.BankFile(), files.TempFile(), files.keep());
    });
  };
  return bench::RunBenchmarks(argc, argv, {100000}, add_size, PrintTable);
}
