/*
 * Carries a rewrite benchmark from its command line to its closing table, and supplies the floor
 * that the measured rewrites are held against. Runs are registered under a name made of kind and
 * size, and the reporter takes that name apart again to file each time or error under its size.
 * The table is printed once, after the last run, from what was gathered that way. A step of the
 * floor that fails throws, and the timing loop turns that into an error of the run, which reaches
 * the table instead of a time.
 */
#include "bench/rewrite_bench_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "bench/bench_options.hpp"
#include "bench/zivara_data.hpp"
#include "files/bank_record.hpp"
#include "platform/file_handle.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe::bench {

namespace {

// The reason comes from errno, so call this before anything else can change it.
std::runtime_error Failure(const std::string& what, const std::string& path) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

BenchFolder::BenchFolder(const std::string& prefix) {
  // mkdtemp replaces the six X in place, so it needs a string it may write to, which afterwards
  // holds the folder's real name.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

BenchFolder::~BenchFolder() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void PutBack(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as empty, so it is written unless `bytes` is empty too.
  const std::vector<std::uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (now != bytes) WriteWholeFile(path, bytes, true);
}

void RewriteFloor(const std::string& path, const std::string& copy_path, const std::vector<bool>& keep) {
  std::vector<std::uint8_t> bytes;
  {
    const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) throw Failure("open", path);
    const SysResult<std::int64_t> size = FileSize(in.get());
    if (!size) throw Failure("learn the size of", path);
    bytes.resize(static_cast<std::size_t>(*size));
    // In blocks of 64 KiB, as a reader of a whole file does.
    constexpr std::size_t kBlock = std::size_t{64} * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
      const std::size_t count = std::min(kBlock, bytes.size() - at);
      const SysResult<std::size_t> got =
          ReadAtPosition(in.get(), bytes.data() + at, count, static_cast<std::int64_t>(at));
      // A short read counts as a failure, as the rest of the block would stay zeros and go into
      // the copy.
      if (!got || *got != count) throw Failure("read", path);
    }
  }
  if (!keep.empty()) {
    std::size_t kept = 0;
    // Kept records close up towards the front: with keep 1, 0, 1, 1 record 2 moves to place 1 and
    // record 3 to place 2, and three records remain. `kept` never passes k, so no record is
    // overwritten before its turn. Records past the end of `keep` and an incomplete one at the end
    // of the file are dropped.
    for (std::size_t k = 0; k < keep.size() && (k + 1) * kBankRecordSize <= bytes.size(); ++k) {
      if (!keep[k]) continue;
      if (kept != k) std::memmove(&bytes[kept * kBankRecordSize], &bytes[k * kBankRecordSize], kBankRecordSize);
      ++kept;
    }
    bytes.resize(kept * kBankRecordSize);
  }
  UniqueFd out(::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) throw Failure("create", copy_path);
  if (!WriteAtPosition(out.get(), bytes.data(), bytes.size(), 0)) throw Failure("write", copy_path);
  // The flush has to come before the rename: otherwise a crash could leave the file's name on a
  // copy whose bytes never reached the disk.
  if (::fsync(out.get()) != 0) throw Failure("flush", copy_path);
  // Closed by hand because close can still report an error, and the old file must stay in place
  // then.
  if (!out.Close()) throw Failure("close", copy_path);
  if (::rename(copy_path.c_str(), path.c_str()) != 0) throw Failure("rename over " + path + " the copy", copy_path);
}

void TimeRewriteFloor(benchmark::State& state, const std::function<void()>& restore, const std::string& path,
                      const std::string& copy_path, const std::vector<bool>& keep) {
  for (auto _ : state) {
    state.PauseTiming();
    restore();
    state.ResumeTiming();
    try {
      RewriteFloor(path, copy_path, keep);
    } catch (const std::exception& e) {
      // The loop must be left after SkipWithError; the message comes back in ReportRuns as the
      // run's error.
      state.SkipWithError(e.what());
      break;
    }
  }
}

std::optional<double> SizeFigures::Ms(const std::string& kind) const {
  const auto it = ms.find(kind);
  if (it == ms.end()) return std::nullopt;
  return it->second;
}

std::string SizeFigures::Ratio(const std::string& over, const std::string& under) const {
  const auto a = Ms(over);
  const auto b = Ms(under);
  // A time of zero below the line gives "-" as well, not a division by zero.
  if (!a || !b || *b <= 0) return "-";
  return Figure("%.2fx", *a / *b);
}

std::string Figure(const char* format, std::optional<double> value) {
  if (!value) return "-";
  char text[32];
  // `format` must take exactly one double; a text over 31 characters is cut.
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

void PrintMissingFigures(const SizeFigures& figures, int indent) {
  for (const auto& [kind, message] : figures.errors) {
    std::printf("%*s%s: %s; no figure taken\n", indent, "", kind.c_str(), message.c_str());
  }
}

void SideBySideReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // With repetitions both the single runs and their aggregates arrive here; mean and deviation
    // are passed over.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type != Run::RT_Iteration && !median) continue;
    // function_name is the name as registered, without the suffixes the library adds for its
    // settings. The first slash splits it, "sort/100000" into "sort" and 100000, so a kind must
    // not contain one.
    const std::string name = run.run_name.function_name;
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) continue;
    const std::string kind = name.substr(0, slash);
    SizeFigures& figures = sizes_[std::stoul(name.substr(slash + 1))];
    if (run.error_occurred) {
      figures.errors[kind] = run.error_message;
    } else if (median || !figures.medians.contains(kind)) {
      // A single run's time stands until a median replaces it, and once there is a median no
      // single run overwrites it. The time is in the unit set in AddRun, milliseconds.
      figures.ms[kind] = run.GetAdjustedRealTime();
      if (median) figures.medians.insert(kind);
    }
  }
}

void SideBySideReporter::Finalize() {
  ConsoleReporter::Finalize();
  print_(sizes_);
}

void AddRun(const std::string& kind, std::size_t accounts, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark((kind + "/" + std::to_string(accounts)).c_str(), std::move(run))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

int RunBenchmarks(int argc, char** argv, const std::vector<std::size_t>& defaults,
                  const std::function<void(std::size_t)>& add_size, SideBySideReporter::Table print) {
  // The order matters: the library takes its own flags out first, then the sizes are taken, and
  // whatever is left is refused with exit code 2. The runs of all sizes must be registered before
  // RunSpecifiedBenchmarks.
  benchmark::Initialize(&argc, argv);
  std::vector<std::size_t> sizes;
  try {
    sizes = bench::TakeSizes(argc, argv, defaults);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  for (const std::size_t accounts : sizes) add_size(accounts);
  SideBySideReporter reporter(std::move(print));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace horasafe::bench
