// How long a VEDIRA run takes against the least I/O its rules leave it. For
// each size (users in USER.BBS x accounts with a day's minutes in
// HORASAFE.DAT), each round runs, in turn:
//   - each VEDIRA under test: `VEDIRA /B<bank file> /U<user file> $` in the
//     files' folder, its screen going to /dev/null (with --log, also once
//     more with /L<log file>);
//   - the floor, bench/vedira_floor, started the same way: it reads both
//     files once and books the accounts in journalled groups of 256 with only
//     the reads, writes and flushes the journal needs (see its head comment).
// Before each run the files are put back as they were, on disk and in the
// cache; after it, every account must have its minutes cleared and no
// journal may be left, or the run gives no figure. The order of the runs
// moves on by one each round; the table of each size gives the median time
// of each, the median of its per-round ratios to the floor's time, and the
// median time per item (a user record or an account).
//
//   zivara_bench [--sizes=UxT[,UxT...]] [--vedira=PATH]... [--rounds=N] [--log] [--strace]
//
// --sizes defaults to 1000x100,50000x2500,1000000x50000. --vedira may be
// given more than once to measure several builds in the same rounds (the
// built VEDIRA without one). --rounds defaults to 5; 0 takes no times.
// --strace runs each program once more under `strace -c -f` and shows its
// system calls per account booked. The files live in a folder under TMPDIR
// (or /tmp); set TMPDIR to measure on another file system.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_options.hpp"
#include "bench/floors/floor_files.hpp"
#include "bench/interleaved_rounds.hpp"
#include "bench/program_runs.hpp"
#include "bench/rewrite_bench_support.hpp"
#include "bench/zivara_data.hpp"
#include "files/bank_journal.hpp"
#include "files/bank_record.hpp"
#include "util/little_endian.hpp"

namespace {

namespace bench = horasafe::bench;
using horasafe::BankRecord;
using horasafe::kBankRecordSize;
using horasafe::testing::ProgramRun;

constexpr std::size_t kUserRecordSize = 180;

// The files of one size in a folder of their own, with their first contents
// kept to put back before every run.
class Workspace {
 public:
  Workspace(std::size_t users, std::size_t transactions)
      : users_(users),
        transactions_(transactions),
        data_(bench::MakeZivaraData(users, transactions, kUserRecordSize)),
        folder_("vedira-bench") {
    bench::WriteWholeFile(UserFile(), data_.user_file, true);
    bench::WriteWholeFile(HoldersFile(), HoldersBytes());
    Restore();
  }

  // The files as before the first run, on disk: the bank file whole, and of
  // the user file the holders' records, the only ones a run writes. No log
  // and no journal.
  void Restore() const {
    bench::WriteWholeFile(BankFile(), data_.bank_file, true);
    const horasafe::UniqueFd user = bench::floors::OpenOrFail(UserFile(), O_WRONLY);
    for (const std::int64_t holder : data_.holders) {
      if (holder < 0) continue;
      const std::size_t at = static_cast<std::size_t>(holder) * kUserRecordSize;
      bench::floors::WriteAllAt(user.get(), &data_.user_file[at], kUserRecordSize, static_cast<std::int64_t>(at),
                                UserFile());
    }
    if (::fsync(user.get()) != 0) bench::floors::Fail("cannot flush " + UserFile());
    std::filesystem::remove(LogFile());
    std::filesystem::remove(JournalFile());
  }

  // What is wrong with the files after a run: an account that kept its
  // minutes, a journal left behind.
  std::string Check() const {
    const horasafe::UniqueFd bank = bench::floors::OpenOrFail(BankFile(), O_RDONLY);
    const std::vector<std::uint8_t> bytes = bench::floors::ReadWholeFile(bank.get(), 1 << 20, BankFile());
    if (bytes.size() != data_.bank_file.size()) return "the bank file has another size than before";
    for (std::size_t n = 1; n <= transactions_; ++n) {
      if (BankRecord(&bytes[n * kBankRecordSize]).TodayNet() != 0) {
        return "account " + std::to_string(n) + " still has its minutes of the day";
      }
    }
    if (std::filesystem::exists(JournalFile())) return "a journal was left behind";
    return {};
  }

  ProgramRun Vedira(const std::string& path, bool with_log) const {
    ProgramRun run;
    run.path = path;
    run.args = {"/B" + BankFile(), "/U" + UserFile(), "$"};
    if (with_log) run.args.push_back("/L" + LogFile());
    run.cwd = folder_ / ".";
    run.stdout_path = "/dev/null";
    run.timeout = std::chrono::minutes(10);
    return run;
  }

  ProgramRun Floor() const {
    ProgramRun run = Vedira(HORASAFE_VEDIRA_FLOOR_PATH, false);
    run.args.push_back("--holders=" + HoldersFile());
    return run;
  }

  std::size_t users() const { return users_; }
  std::size_t transactions() const { return transactions_; }
  std::string CountFile() const { return folder_ / "strace.txt"; }

 private:
  std::string UserFile() const { return folder_ / "USER.BBS"; }
  std::string BankFile() const { return folder_ / "HORASAFE.DAT"; }
  std::string JournalFile() const { return horasafe::JournalPathFor(BankFile()); }
  std::string LogFile() const { return folder_ / "MAX.LOG"; }
  std::string HoldersFile() const { return folder_ / "holders"; }

  std::vector<std::uint8_t> HoldersBytes() const {
    std::vector<std::uint8_t> bytes(8 * (data_.holders.size() + 1));
    horasafe::WriteU64(bytes.data(), kUserRecordSize);
    for (std::size_t a = 0; a < data_.holders.size(); ++a) {
      horasafe::WriteU64(&bytes[8 * (a + 1)], static_cast<std::uint64_t>(data_.holders[a]));
    }
    return bytes;
  }

  std::size_t users_;
  std::size_t transactions_;
  bench::ZivaraData data_;
  bench::BenchFolder folder_;
};

struct Options {
  std::vector<std::pair<std::size_t, std::size_t>> sizes;
  std::vector<std::string> vediras;
  std::size_t rounds = 5;
  bool with_log = false;
  bool strace = false;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  const std::vector<std::string> sizes = bench::TakeValues(argc, argv, "--sizes");
  options.sizes = bench::SizePairs(sizes.empty() ? "1000x100,50000x2500,1000000x50000" : sizes.back(), "--sizes");
  options.vediras = bench::TakePrograms(argc, argv, "--vedira", HORASAFE_VEDIRA_PATH);
  const std::vector<std::string> rounds = bench::TakeValues(argc, argv, "--rounds");
  if (!rounds.empty()) options.rounds = bench::WholeNumber(rounds.back(), "--rounds");
  options.with_log = bench::TakeSwitch(argc, argv, "--log");
  options.strace = bench::TakeSwitch(argc, argv, "--strace");
  bench::RequireNoneLeft(argc, argv);
  return options;
}

struct Runner {
  std::string name;
  ProgramRun run;
};

void MeasureSize(const Options& options, std::size_t users, std::size_t transactions) {
  std::fprintf(stderr, "%zu users x %zu transactions: making the files\n", users, transactions);
  const Workspace files(users, transactions);
  std::vector<Runner> runners;
  for (const std::string& path : options.vediras) {
    runners.push_back({"VEDIRA " + path, files.Vedira(path, false)});
    if (options.with_log) runners.push_back({"VEDIRA /L " + path, files.Vedira(path, true)});
  }
  runners.push_back({"floor", files.Floor()});
  const std::string title = std::to_string(users) + " users x " + std::to_string(transactions) + " transactions";

  if (options.rounds > 0) {
    std::vector<bench::Contender> contenders;
    contenders.reserve(runners.size());
    for (const Runner& r : runners) {
      contenders.push_back({r.name, [&files] { files.Restore(); }, [&r] { return bench::RunToTheEnd(r.run); },
                            [&files] { return files.Check(); }});
    }
    const auto times = bench::RunRounds(contenders, options.rounds);
    bench::PrintRoundsTable(title, times, times.size() - 1, static_cast<double>(users + transactions));
  }
  if (options.strace) {
    std::vector<std::pair<std::string, bench::SystemCalls>> counts;
    for (const Runner& r : runners) {
      files.Restore();
      counts.emplace_back(r.name, bench::CountSystemCalls(r.run, files.CountFile()));
    }
    bench::PrintSystemCalls(title + ", per transaction", counts, static_cast<double>(transactions));
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ReadOptions(argc, argv);
    std::printf("VEDIRA against its floor; times are wall-clock, items are user records + transactions\n");
    for (const auto& [users, transactions] : options.sizes) MeasureSize(options, users, transactions);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
  return 0;
}
