// What the benchmarks of whole rewrites of the bank data file (the sort and
// the purge) share: a folder of their own, putting a file back between runs,
// the floor any crash-safe rewrite stands on, the sizes from the command
// line, and a report that puts the figures of each size side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace horasafe::bench {

// A folder under TMPDIR (or /tmp), removed with everything in it at the end;
// set TMPDIR to measure on another file system.
class BenchFolder {
 public:
  explicit BenchFolder(const std::string& prefix);
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  std::string operator/(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

// Puts the bytes back as the whole file, on disk, unless the file holds them
// already: then it is left alone, its pages in the cache as a run left them.
void PutBack(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The least a crash-safe rewrite of the file does: read it whole, write the
// records to keep (all of them when `keep` is empty; else record k when
// keep[k]) to a copy beside it, flush the copy to disk, rename it over the
// file. Throws std::runtime_error when a step fails.
void RewriteFloor(const std::string& path, const std::string& copy_path, const std::vector<bool>& keep = {});
// Times RewriteFloor, each iteration after `restore` (outside the timing).
void TimeRewriteFloor(benchmark::State& state, const std::function<void()>& restore, const std::string& path,
                      const std::string& copy_path, const std::vector<bool>& keep = {});

// The figures of one size: for each kind of run, its wall time in
// milliseconds (with repetitions, the median) or why there is none.
struct SizeFigures {
  std::map<std::string, double> ms;
  std::set<std::string> medians;  // the kinds whose figure is a median
  std::map<std::string, std::string> errors;

  std::optional<double> Ms(const std::string& kind) const;
  // The time over that of another kind, as "2.10x"; "-" without both.
  std::string Ratio(const std::string& over, const std::string& under) const;
};

// "-" when there is no value.
std::string Figure(const char* format, std::optional<double> value);
// A line for each kind of run of the size that gave no figure, and why,
// indented by `indent` columns.
void PrintMissingFigures(const SizeFigures& figures, int indent);

// The console report of runs named "<kind>/<size>", and at the end the
// table that `print` makes of the figures of every size.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  using Table = std::function<void(const std::map<std::size_t, SizeFigures>&)>;
  explicit SideBySideReporter(Table print) : print_(std::move(print)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  Table print_;
  std::map<std::size_t, SizeFigures> sizes_;
};

// Registers the run "<kind>/<accounts>", timed in milliseconds of wall time:
// a rewrite is mostly spent waiting for the disk or for another process.
void AddRun(const std::string& kind, std::size_t accounts, std::function<void(benchmark::State&)> run);

// The whole benchmark program: the sizes from --accounts=N[,N...] (the
// defaults without one), the runs `add_size` registers for each, and the
// console report with the table `print` makes at the end. Its exit code.
int RunBenchmarks(int argc, char** argv, const std::vector<std::size_t>& defaults,
                  const std::function<void(std::size_t)>& add_size, SideBySideReporter::Table print);

}  // namespace horasafe::bench
