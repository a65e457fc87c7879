// How long a purge run of the door takes against the least work of a
// crash-safe rewrite that drops the old accounts. For each size, each round
// runs, in turn:
//   - each HoraSafe under test as the sysop starts it at the DOS prompt:
//     `HoraSafe /D30` in a folder of its own holding nothing but
//     Horasafe.Dat (no configuration file, so no log), HORASAFE_COM1=none,
//     standard input from /dev/null and the screen going to a file;
//   - the floor, bench/purge_floor, started the same way: it reads the file
//     once in large blocks, writes the accounts to keep to a new file in
//     large blocks, flushes it, renames it over the bank file and flushes
//     the folder (see its head comment).
// A third of the accounts were last seen more than 30 days ago, so a purge
// marks them and rewrites the file without them. Before each run the folder
// is put back as it was (the bank file on disk and in the cache); a run
// that does not end with exit code 0 within the time limit, or that leaves
// other accounts than the young ones, gives no figure. The order of the
// runs moves on by one each round; the table of each size gives the median
// time of each and the median of its per-round ratios to the floor's time.
//
//   purge_bench [--accounts=N[,N...]] [--door=PATH]... [--rounds=N] [--screen=PATH] [--strace]
//
// The sizes default to 100000 and 1000000 accounts. --door may be given more
// than once to measure several builds in the same rounds (the built
// HoraSafe without one). --rounds defaults to 7; 0 takes no times. --screen
// sends the screen elsewhere than to a file beside the folder (/dev/null,
// say: the line of every account the purge drops is 128 bytes, 42 MB at a
// million accounts, and writing them to a file is much of the run). --strace
// runs each program once more under `strace -c -f` and shows its system
// calls per 1000 accounts. The files live in a folder under TMPDIR (or
// /tmp); set TMPDIR to measure on another file system.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_options.hpp"
#include "bench/interleaved_rounds.hpp"
#include "bench/program_runs.hpp"
#include "bench/rewrite_bench_support.hpp"
#include "bench/zivara_data.hpp"
#include "files/bank_record.hpp"

namespace {

namespace bench = horasafe::bench;
using horasafe::BankRecord;
using horasafe::kBankRecordSize;
using horasafe::testing::ProgramRun;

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
  std::vector<std::uint8_t> keep;  // a bit a record, the header record's kept
  std::vector<std::uint8_t> kept;  // the accounts a purge leaves, in order
};

// Every third account was last seen 40 to 400 days ago, the others within
// the last 20 days: no visit near the limit, so the hour of the run does not
// matter.
PurgeFiles FilesWithAThirdOld(std::size_t accounts) {
  PurgeFiles files;
  files.bank.resize((accounts + 1) * kBankRecordSize);
  files.keep.assign(accounts / 8 + 1, 0);
  const auto keep = [&files](std::size_t n) { files.keep[n / 8] |= static_cast<std::uint8_t>(1 << (n % 8)); };
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit(DaysAgo(1000));
  header.SetBalance(5);
  std::copy(header.data(), header.data() + kBankRecordSize, files.bank.begin());
  keep(0);
  std::vector<std::string> visits;
  for (int days = 0; days <= 400; ++days) visits.push_back(DaysAgo(days));
  for (std::size_t n = 1; n <= accounts; ++n) {
    const bool old = n % 3 == 0;
    BankRecord account;
    char name[40];
    std::snprintf(name, sizeof name, "Mary Caller%07zu", n);
    account.SetName(name);
    account.SetLastVisit(visits[old ? 40 + n % 361 : n % 21]);
    account.SetBalance(static_cast<std::int16_t>(n % 200 + 1));
    account.SetPrivLevel(2);
    std::copy(account.data(), account.data() + kBankRecordSize,
              files.bank.begin() + static_cast<std::ptrdiff_t>(n * kBankRecordSize));
    if (old) continue;
    keep(n);
    files.kept.insert(files.kept.end(), account.data(), account.data() + kBankRecordSize);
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
  Workspace(std::size_t accounts, const std::string& screen)
      : files_(FilesWithAThirdOld(accounts)),
        folder_("purge-bench"),
        screen_(screen.empty() ? folder_ / "screen" : screen) {
    std::filesystem::create_directory(Folder());
    bench::WriteWholeFile(KeepFile(), files_.keep);
    Restore();
  }
  // The folder as before the first run: what a run wrote (Bankfile.Tmp, a
  // log) is gone, the bank file has its first bytes.
  void Restore() const {
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      if (entry.path() != BankFile()) std::filesystem::remove_all(entry.path());
    }
    bench::PutBack(BankFile(), files_.bank);
    // The screen of the last run goes too: emptying it as the next run
    // starts would be timed with that run.
    if (screen_ == folder_ / "screen") std::filesystem::remove(screen_);
  }
  // Whether the bank file holds the accounts to keep and no others (the
  // header record is the door's business).
  std::string Check() const {
    const std::vector<std::uint8_t> now = ReadWholeFile(BankFile());
    if (now.size() == kBankRecordSize + files_.kept.size() &&
        std::equal(files_.kept.begin(), files_.kept.end(), now.begin() + kBankRecordSize)) {
      return {};
    }
    return "the purged file holds other accounts than the young ones";
  }

  ProgramRun Door(const std::string& path) const {
    ProgramRun purge;
    purge.path = path;
    purge.args = {"/D" + std::to_string(kDays)};
    purge.cwd = Folder();
    purge.env = {"HORASAFE_COM1=none"};
    purge.stdout_path = screen_;
    purge.timeout = kRunTimeLimit;
    return purge;
  }
  ProgramRun Floor() const {
    ProgramRun floor = Door(HORASAFE_PURGE_FLOOR_PATH);
    floor.args.push_back("--keep=" + KeepFile());
    return floor;
  }
  std::string CountFile() const { return folder_ / "strace.txt"; }

 private:
  std::string Folder() const { return folder_ / "node"; }
  std::string BankFile() const { return folder_ / "node/Horasafe.Dat"; }
  std::string KeepFile() const { return folder_ / "keep"; }

  PurgeFiles files_;
  bench::BenchFolder folder_;
  std::string screen_;  // where the screen goes
};

struct Options {
  std::vector<std::size_t> sizes;
  std::vector<std::string> doors;
  std::size_t rounds = 7;
  std::string screen;  // empty: a file beside the folder
  bool strace = false;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  options.sizes = bench::TakeSizes(argc, argv, {100000, 1000000});
  options.doors = bench::TakePrograms(argc, argv, "--door", HORASAFE_DOOR_PATH);
  const std::vector<std::string> rounds = bench::TakeValues(argc, argv, "--rounds");
  if (!rounds.empty()) options.rounds = bench::WholeNumber(rounds.back(), "--rounds");
  const std::vector<std::string> screen = bench::TakeValues(argc, argv, "--screen");
  if (!screen.empty()) options.screen = screen.back();
  options.strace = bench::TakeSwitch(argc, argv, "--strace");
  bench::RequireNoneLeft(argc, argv);
  return options;
}

void MeasureSize(const Options& options, std::size_t accounts) {
  std::fprintf(stderr, "%zu accounts: making the file\n", accounts);
  const Workspace files(accounts, options.screen);
  std::vector<std::pair<std::string, ProgramRun>> runners;
  for (const std::string& path : options.doors) runners.emplace_back("HoraSafe /D30 " + path, files.Door(path));
  runners.emplace_back("floor", files.Floor());
  const std::string title = std::to_string(accounts) + " accounts, a third of them old, the screen to " +
                            (options.screen.empty() ? std::string("a file") : options.screen);

  if (options.rounds > 0) {
    std::vector<bench::Contender> contenders;
    contenders.reserve(runners.size());
    for (const auto& runner : runners) {
      const ProgramRun& run = runner.second;
      contenders.push_back({runner.first, [&files] { files.Restore(); }, [&run] { return bench::RunToTheEnd(run); },
                            [&files] { return files.Check(); }});
    }
    const auto times = bench::RunRounds(contenders, options.rounds);
    bench::PrintRoundsTable(title, times, times.size() - 1);
  }
  if (options.strace) {
    std::vector<std::pair<std::string, bench::SystemCalls>> counts;
    for (const auto& [name, run] : runners) {
      files.Restore();
      counts.emplace_back(name, bench::CountSystemCalls(run, files.CountFile()));
    }
    bench::PrintSystemCalls(title + ", per 1000 accounts", counts, static_cast<double>(accounts) / 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ReadOptions(argc, argv);
    std::printf("The purge run against its floor; times are wall-clock\n");
    for (const std::size_t accounts : options.sizes) MeasureSize(options, accounts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
  return 0;
}
