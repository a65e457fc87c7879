// How long a whole local call of the door takes against reading its bank
// data file once. For each size, one benchmark starts the built HoraSafe the
// way the sysop starts it at the local console: in a folder of its own with
// no arguments and no configuration file (so the bank file is Horasafe.Dat
// and the last-user file Lastuser.Bbs there), HORASAFE_COM1=none (no
// caller's line), the keys Q and Enter waiting on standard input (the
// caller has no hot keys, so the menu choice waits for Enter) and the screen
// going to /dev/null. The caller's account is the last record of the bank
// file, so the account search reads all of it. Beside it, `cat` reads the
// same bank file into /dev/null, and an in-process loop reads it in 64 KiB
// blocks: the floor any call stands on. The summary at the end puts them
// side by side.
//
// A call that does not end with exit code 0 (or does not end within the
// time limit) is reported with its exit code and gives no figure.
//
//   door_call_bench [benchmark options] [--door=PATH] [--accounts=N[,N...]]
//
// The door defaults to the built HoraSafe, the sizes to 100000 accounts. The files live in a folder under
// TMPDIR (or /tmp); set TMPDIR to measure on another file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_options.hpp"
#include "bench/child_run.hpp"
#include "bench/zivara_data.hpp"
#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "platform/unique_fd.hpp"
#include "util/little_endian.hpp"

namespace {

namespace bench = horasafe::bench;
using horasafe::BankRecord;
using horasafe::UniqueFd;
using horasafe::UserRecord;

constexpr const char* kCallerName = "John Caller";
// A call that takes longer than this is taken for one that hangs.
constexpr std::chrono::milliseconds kCallTimeLimit{60000};

// The files of one size: the host's last-user record, the bank data file
// with the caller's account last, and the keys the caller types.
struct CallFiles {
  std::vector<std::uint8_t> last_user;
  std::vector<std::uint8_t> bank;
  std::vector<std::uint8_t> keys;
};

std::vector<std::uint8_t> LastUserRecord() {
  UserRecord record;
  std::uint8_t* bytes = record.data();
  horasafe::WriteFixedText(bytes + UserRecord::kUserNameOffset, horasafe::kUserNameWidth, kCallerName);
  record.SetTimeRemaining(45);
  horasafe::WriteI16(bytes + UserRecord::kPrivilegeOffset, 2);
  record.SetRecordSizeUnits(0);
  record.SetTimeOnToday(15);
  horasafe::WriteU16(bytes + UserRecord::kBaudRateOffset, 0);  // local
  bytes[UserRecord::kScreenHeightOffset] = 24;
  return {bytes, bytes + horasafe::kUserRecordBaseSize};
}

// The header record and `accounts` accounts; only the last is the caller's.
std::vector<std::uint8_t> BankFileWithCallerLast(std::size_t accounts) {
  std::vector<std::uint8_t> file((accounts + 1) * horasafe::kBankRecordSize);
  const auto put = [&file](std::size_t n, const BankRecord& record) {
    std::memcpy(&file[n * horasafe::kBankRecordSize], record.data(), horasafe::kBankRecordSize);
  };
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("05 Mar 26 14:07:09");
  header.SetBalance(5);
  put(0, header);
  for (std::size_t n = 1; n <= accounts; ++n) {
    BankRecord account;
    char name[40];
    std::snprintf(name, sizeof name, "Mary Caller%07zu", n);
    account.SetName(n == accounts ? kCallerName : name);
    account.SetLastVisit("05 Mar 26 14:07:09");
    account.SetBalance(static_cast<std::int16_t>(n % 200 + 1));
    account.SetPrivLevel(2);
    put(n, account);
  }
  return file;
}

// The files of one size: the door's folder (with nothing in it but the
// last-user file and the bank file) and the keys beside it, with their first
// contents kept to put back before every call.
class Workspace {
 public:
  explicit Workspace(std::size_t accounts) : files_{LastUserRecord(), BankFileWithCallerLast(accounts), {'Q', '\r'}} {
    std::string pattern = (std::filesystem::temp_directory_path() / "door-call-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directory(Folder());
    bench::WriteWholeFile(KeyFile(), files_.keys);
    Restore();
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The folder as before the first call: what a call wrote (a log, a
  // temporary file) is gone, the two files have their first bytes. A file
  // that still has them is left alone, so that its pages stand in the cache
  // as a host leaves them between calls, not freshly written.
  void Restore() const {
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      if (entry.path() != LastUserFile() && entry.path() != BankFile()) std::filesystem::remove_all(entry.path());
    }
    PutBack(LastUserFile(), files_.last_user);
    PutBack(BankFile(), files_.bank);
  }
  std::string Folder() const { return (root_ / "node").string(); }
  std::string LastUserFile() const { return (root_ / "node" / "Lastuser.Bbs").string(); }
  std::string BankFile() const { return (root_ / "node" / "Horasafe.Dat").string(); }
  std::string KeyFile() const { return (root_ / "keys").string(); }

 private:
  static void PutBack(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (now != bytes) bench::WriteWholeFile(path, bytes, true);
  }

  CallFiles files_;
  std::filesystem::path root_;
};

void LocalCall(benchmark::State& state, const Workspace& files, const std::string& door_path) {
  // No caller's line: a local call.
  const bench::ChildCommand door{
      {door_path}, files.Folder(), files.KeyFile(), "/dev/null", -1, bench::EnvironmentWith({"HORASAFE_COM1=none"})};
  for (auto _ : state) {
    state.PauseTiming();
    files.Restore();
    state.ResumeTiming();
    const bench::ChildFigures ending = bench::RunChild(door, kCallTimeLimit);
    if (!ending.Clean()) {
      state.SkipWithError(("HoraSafe " + ending.Text()).c_str());
      break;
    }
  }
  if (!state.error_occurred()) state.counters["exit_code"] = 0;
}

void CatBankFile(benchmark::State& state, const Workspace& files) {
  const bench::ChildCommand cat{{"/bin/cat", "Horasafe.Dat"}, files.Folder(), "/dev/null", "/dev/null", -1,
                                bench::EnvironmentWith({})};
  for (auto _ : state) {
    const bench::ChildFigures ending = bench::RunChild(cat, kCallTimeLimit);
    if (!ending.Clean()) {
      state.SkipWithError(("cat " + ending.Text()).c_str());
      break;
    }
  }
}

void PreadBankFile(benchmark::State& state, const Workspace& files) {
  std::vector<std::uint8_t> block(std::size_t{64} * 1024);
  for (auto _ : state) {
    const UniqueFd fd(::open(files.BankFile().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
      state.SkipWithError("cannot open the bank file");
      break;
    }
    std::int64_t total = 0;
    for (;;) {
      const ssize_t n = ::pread(fd.get(), block.data(), block.size(), total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) state.SkipWithError("the bank file cannot be read");
      if (n <= 0) break;
      total += n;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(block.data());
  }
}

// The console report, and at the end the timings of each size side by side
// (with repetitions, their medians); a size whose call failed shows why in
// place of its figures.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.function_name;
      const std::string kind = name.substr(0, name.find('/'));
      Figures& figures = sizes_[std::stoul(name.substr(name.find('/') + 1))];
      if (run.error_occurred) {
        figures.errors[kind] = run.error_message;
      } else if (median || !figures.medians.contains(kind)) {
        figures.ms[kind] = run.GetAdjustedRealTime();
        if (median) figures.medians.insert(kind);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %10s %10s %10s %10s %11s\n", "accounts", "call ms", "cat ms", "pread ms", "call/cat",
                "call/pread");
    for (const auto& [accounts, figures] : sizes_) {
      std::printf("%-10zu %10s %10s %10s %10s %11s\n", accounts, figures.Time("call").c_str(),
                  figures.Time("cat").c_str(), figures.Time("pread").c_str(), figures.Ratio("call", "cat").c_str(),
                  figures.Ratio("call", "pread").c_str());
      for (const auto& [kind, message] : figures.errors) {
        std::printf("%-10s %s: %s; no figure taken\n", "", kind.c_str(), message.c_str());
      }
    }
  }

 private:
  struct Figures {
    std::map<std::string, double> ms;
    std::set<std::string> medians;  // the kinds whose figure is a median
    std::map<std::string, std::string> errors;

    std::string Time(const std::string& kind) const {
      const auto it = ms.find(kind);
      return it == ms.end() ? "-" : Format("%.2f", it->second);
    }
    std::string Ratio(const std::string& over, const std::string& under) const {
      const auto a = ms.find(over);
      const auto b = ms.find(under);
      return a == ms.end() || b == ms.end() || b->second <= 0 ? "-" : Format("%.2fx", a->second / b->second);
    }
    static std::string Format(const char* format, double value) {
      char text[32];
      std::snprintf(text, sizeof text, format, value);
      return text;
    }
  };
  std::map<std::size_t, Figures> sizes_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::size_t> sizes;
  std::string door_path;
  try {
    door_path = bench::TakeProgram(argc, argv, "--door", HORASAFE_DOOR_PATH);
    sizes = bench::TakeSizes(argc, argv, {100000});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  std::vector<std::unique_ptr<Workspace>> workspaces;
  for (const std::size_t accounts : sizes) {
    workspaces.push_back(std::make_unique<Workspace>(accounts));
    const Workspace& files = *workspaces.back();
    // Each kind of run in milliseconds of wall time: a call is mostly spent
    // waiting for another process.
    const auto add = [&files, accounts](const char* kind, void (*run)(benchmark::State&, const Workspace&)) {
      benchmark::RegisterBenchmark((std::string(kind) + "/" + std::to_string(accounts)).c_str(), run, std::cref(files))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    benchmark::RegisterBenchmark(("call/" + std::to_string(accounts)).c_str(), LocalCall, std::cref(files), door_path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    add("cat", CatBankFile);
    add("pread", PreadBankFile);
  }
  SideBySideReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
