/*
 * Runs a program to its end and turns the outcome into a text that is empty only on success, and
 * counts its system calls by running a copy of the same request under strace. The counting run
 * goes through the same start and the same failure texts as a timed one, and its summary is read
 * back only after strace has ended well. A failed count travels as a text inside the result, so
 * the table can show it in that program's row beside the counts of the others.
 */
#include "bench/program_runs.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>

namespace horasafe::bench {

namespace {

// The last line of what the program said on standard error.
std::string LastLine(const std::string& text) {
  // Line ends at the tail go first, or the search below would stop at the last of them and give an
  // empty line: "a\nb\n\n" gives "b".
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
  const std::size_t newline = trimmed.rfind('\n');
  return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

// The counts of strace's summary: a line for each call, "% time, seconds,
// usecs/call, calls, [errors,] syscall", and one for the total.
SystemCalls ReadSummary(const std::string& file) {
  SystemCalls calls;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    // The heading and the rules of dashes do not start with a number and drop out here. The name
    // is taken from the back because the errors column is there only for calls that failed.
    if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    const std::uint64_t count = std::strtoull(f[3].c_str(), nullptr, 10);
    if (f.back() == "total") {
      calls.total = count;
    } else {
      calls.by_name[f.back()] = count;
    }
  }
  // A file that cannot be opened yields no lines, so it ends up here too.
  if (calls.total == 0) calls.error = "strace gave no count in " + file;
  return calls;
}

}  // namespace

std::string RunToTheEnd(const testing::ProgramRun& run) {
  testing::ProgramResult result;
  try {
    result = testing::RunProgram(run);
  } catch (const std::exception& e) {
    return run.path + " could not be started: " + e.what();
  }
  std::string why;
  // The time limit is looked at first, so a run that passed it is reported as such whatever else
  // the result holds.
  if (result.timed_out) {
    why = "did not end within " + std::to_string(run.timeout.count() / 1000) + " s";
  } else if (!result.exited) {
    why = "was ended by signal " + std::to_string(result.signal);
  } else if (result.exit_code != 0) {
    why = "ended with exit code " + std::to_string(result.exit_code);
  } else {
    return {};
  }
  const std::string said = LastLine(result.err);
  return run.path + " " + why + (said.empty() ? "" : " (" + said + ")");
}

SystemCalls CountSystemCalls(const testing::ProgramRun& run, const std::string& count_file) {
  SystemCalls none;
  testing::ProgramRun traced = run;
  traced.path = testing::FindOnPath("strace");
  if (traced.path.empty()) {
    none.error = "strace is not on PATH";
    return none;
  }
  // "--" ends strace's own options, so those of the program reach it untouched. The folder,
  // environment, screen and time limit stay those of the copied run.
  traced.args = {"-c", "-f", "-o", count_file, "--", run.path};
  traced.args.insert(traced.args.end(), run.args.begin(), run.args.end());
  if (const std::string why = RunToTheEnd(traced); !why.empty()) {
    none.error = why;
    return none;
  }
  return ReadSummary(count_file);
}

void PrintSystemCalls(const std::string& title, const std::vector<std::pair<std::string, SystemCalls>>& counts,
                      double per) {
  // The calls that stand out in any of the runs, in the order of the first.
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& [who, calls] : counts) {
    std::vector<std::pair<std::uint64_t, std::string>> order;
    for (const auto& [name, n] : calls.by_name) order.emplace_back(n, name);
    // Sorting through reverse iterators puts the largest count first.
    std::sort(order.rbegin(), order.rend());
    for (std::size_t i = 0; i < order.size() && i < 8; ++i) {
      // A call gets a column when it is among a run's eight most frequent and at least a fiftieth
      // of its total: 20 calls of 1000. `seen` keeps a call that several runs share to one column.
      if (order[i].first * 50 >= calls.total && seen.insert(order[i].second).second) names.push_back(order[i].second);
    }
  }
  std::printf("\n%s (system calls, strace -c -f)\n  %-56s %9s", title.c_str(), "", "total");
  for (const std::string& name : names) std::printf(" %11s", name.substr(0, 11).c_str());
  std::printf("\n");
  for (const auto& [who, calls] : counts) {
    // The end of a long name is kept, where paths of several builds tend to differ: three dots and
    // 53 characters fill the 56 columns.
    const std::string shown = who.size() > 56 ? "..." + who.substr(who.size() - 53) : who;
    if (!calls.error.empty()) {
      std::printf("  %-56s %s\n", shown.c_str(), calls.error.c_str());
      continue;
    }
    std::printf("  %-56s %9.2f", shown.c_str(), static_cast<double>(calls.total) / per);
    for (const std::string& name : names) {
      const auto it = calls.by_name.find(name);
      std::printf(" %11.2f", it == calls.by_name.end() ? 0.0 : static_cast<double>(it->second) / per);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace horasafe::bench
