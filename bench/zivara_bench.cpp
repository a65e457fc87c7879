// How long a VEDIRA run takes against reading its two files once. For each
// size, one benchmark runs the built VEDIRA over a fresh copy of the files
// (with and without a log), one runs `cat` over the same files into
// /dev/null, and one does nothing but the record reads and writes a run
// cannot do without: for each transaction, the holder's user record read and
// written back, and the bank record written back, at their offsets. The
// summary at the end puts them side by side, with the run's time per user
// record plus transaction to show how it grows.
//
// The files live in a folder under TMPDIR (or /tmp); set TMPDIR to measure on
// another file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/zivara_data.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace {

namespace bench = horasafe::bench;
using horasafe::UniqueFd;

// Runs a program with its standard output on /dev/null; its exit status.
int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files of one size in a folder of their own, with their first contents
// kept to put back before every run.
class Workspace {
 public:
  Workspace(std::size_t users, std::size_t transactions) : data_(bench::MakeZivaraData(users, transactions)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vedira-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    Restore();
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Restore() const {
    bench::WriteWholeFile(UserFile(), data_.user_file, true);
    bench::WriteWholeFile(BankFile(), data_.bank_file, true);
    std::filesystem::remove(LogFile());
  }
  const bench::ZivaraData& data() const { return data_; }
  std::string UserFile() const { return (dir_ / "USER.BBS").string(); }
  std::string BankFile() const { return (dir_ / "HORASAFE.DAT").string(); }
  std::string LogFile() const { return (dir_ / "MAX.LOG").string(); }

 private:
  bench::ZivaraData data_;
  std::filesystem::path dir_;
};

void VediraRun(benchmark::State& state, const Workspace& files, bool with_log) {
  std::vector<std::string> args = {HORASAFE_VEDIRA_PATH, "/B" + files.BankFile(), "/U" + files.UserFile(), "$"};
  if (with_log) args.push_back("/L" + files.LogFile());
  for (auto _ : state) {
    state.PauseTiming();
    files.Restore();
    state.ResumeTiming();
    if (Spawn(args) != 0) state.SkipWithError("VEDIRA did not end with exit code 0");
  }
}

void CatBothFiles(benchmark::State& state, const Workspace& files) {
  const std::vector<std::string> args = {"cat", files.UserFile(), files.BankFile()};
  for (auto _ : state) {
    if (Spawn(args) != 0) state.SkipWithError("cat failed");
  }
}

void RecordRewritesAlone(benchmark::State& state, const Workspace& files) {
  const bench::ZivaraData& data = files.data();
  constexpr std::size_t kUser = 180;
  constexpr std::size_t kBank = 64;
  for (auto _ : state) {
    state.PauseTiming();
    files.Restore();
    UniqueFd user_file(::open(files.UserFile().c_str(), O_RDWR));
    UniqueFd bank_file(::open(files.BankFile().c_str(), O_RDWR));
    const int user = user_file.get();
    const int bank = bank_file.get();
    state.ResumeTiming();
    std::uint8_t record[kUser];
    for (std::size_t a = 0; a < data.holders.size(); ++a) {
      const std::int64_t holder = data.holders[a];
      if (holder >= 0) {
        const off_t at = static_cast<off_t>(holder) * kUser;
        if (::pread(user, record, kUser, at) != kUser || ::pwrite(user, record, kUser, at) != kUser) {
          state.SkipWithError("user file I/O failed");
        }
      }
      if (::pwrite(bank, &data.bank_file[(a + 1) * kBank], kBank, static_cast<off_t>((a + 1) * kBank)) != kBank) {
        state.SkipWithError("bank file I/O failed");
      }
    }
    state.PauseTiming();
    user_file.Reset();
    bank_file.Reset();
    state.ResumeTiming();
  }
}

// The console report, and at the end the two timings of each size side by side.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const std::string kind = name.substr(0, name.find('/'));
      const std::string size = name.substr(name.find('/') + 1);
      times_[size][kind] = run.GetAdjustedRealTime();
      order_.emplace(std::stod(size.substr(0, size.find('/'))), size);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-20s %10s %14s %8s %13s %12s %18s %12s\n", "users/transactions", "VEDIRA ms", "VEDIRA+log ms",
                "cat ms", "rewrites ms", "VEDIRA/cat", "VEDIRA/(cat+rw)", "us per item");
    for (const auto& [users, size] : order_) {
      const auto& kinds = times_[size];
      const auto get = [&](const char* k) {
        const auto it = kinds.find(k);
        return it == kinds.end() ? 0.0 : it->second;
      };
      const std::size_t slash = size.find('/');
      const double items = std::stod(size.substr(0, slash)) + std::stod(size.substr(slash + 1));
      const double run = get("VEDIRA");
      const double cat = get("cat");
      const double rewrites = get("rewrites");
      std::printf("%-20s %10.2f %14.2f %8.2f %13.2f %11.2fx %17.2fx %12.4f\n", size.c_str(), run, get("VEDIRA+log"),
                  cat, rewrites, cat > 0 ? run / cat : 0.0, cat + rewrites > 0 ? run / (cat + rewrites) : 0.0,
                  run * 1000.0 / items);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
  std::map<double, std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::pair<std::size_t, std::size_t> sizes[] = {{25000, 1250}, {50000, 2500}, {100000, 5000}};
  std::vector<std::unique_ptr<Workspace>> workspaces;
  for (const auto& [users, transactions] : sizes) {
    workspaces.push_back(std::make_unique<Workspace>(users, transactions));
    const Workspace& files = *workspaces.back();
    const std::string size = std::to_string(users) + "/" + std::to_string(transactions);
    benchmark::RegisterBenchmark(("VEDIRA/" + size).c_str(), VediraRun, std::cref(files), false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("VEDIRA+log/" + size).c_str(), VediraRun, std::cref(files), true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("cat/" + size).c_str(), CatBothFiles, std::cref(files))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("rewrites/" + size).c_str(), RecordRewritesAlone, std::cref(files))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  SideBySideReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
