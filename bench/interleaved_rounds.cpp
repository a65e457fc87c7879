/*
 * Times several contenders against each other in rounds and prints how they compare. RunRounds
 * runs them in turn, each timed by TimedRun, and keeps one optional time per contender and round,
 * so the same index in two contenders' lists means the same round. MedianRatio relies on that
 * pairing, while the medians and minimums use whatever times a contender has. A contender's first
 * error ends its runs, but its earlier times still count in the table.
 */
#include "bench/interleaved_rounds.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "bench/round_figures.hpp"

namespace horasafe::bench {

namespace {

// One run of the contender, timed between its start and its end; none when
// it failed, with the reason in `error`.
std::optional<double> TimedRun(const Contender& contender, std::string& error) {
  try {
    // Preparation comes before the first clock reading and the check after the second, so neither
    // counts in the time.
    contender.prepare();
    const auto start = std::chrono::steady_clock::now();
    error = contender.run();
    const auto end = std::chrono::steady_clock::now();
    // The check is optional and is skipped when the run itself reported an error, which keeps that
    // first reason.
    if (error.empty() && contender.check) error = contender.check();
    if (!error.empty()) return std::nullopt;
    return std::chrono::duration<double, std::milli>(end - start).count();
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::string Figure(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Figure(const char* format, const std::optional<double>& value) {
  return value ? Figure(format, *value) : "-";
}

// The times of the rounds that gave one.
std::vector<double> TimesTaken(const ContenderTimes& times) {
  std::vector<double> values;
  for (const auto& ms : times.ms) {
    if (ms) values.push_back(*ms);
  }
  return values;
}

}  // namespace

std::vector<ContenderTimes> RunRounds(const std::vector<Contender>& contenders, std::size_t rounds) {
  std::vector<ContenderTimes> times;
  times.reserve(contenders.size());
  for (const Contender& c : contenders) times.push_back({c.name, std::vector<std::optional<double>>(rounds), {}});
  const std::size_t n = contenders.size();
  for (std::size_t round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      // The starting contender moves on by one each round: with three, round 0 runs 0, 1, 2 and
      // round 1 runs 1, 2, 0.
      const std::size_t c = (round + k) % n;
      if (!times[c].error.empty()) continue;
      times[c].ms[round] = TimedRun(contenders[c], times[c].error);
    }
    std::fprintf(stderr, ".");
  }
  std::fprintf(stderr, "\n");
  return times;
}

std::optional<double> MedianRatio(const ContenderTimes& a, const ContenderTimes& b) {
  std::vector<double> ratios;
  for (std::size_t r = 0; r < a.ms.size() && r < b.ms.size(); ++r) {
    // Only rounds timed for both count, and a zero divisor is left out. Times of 10 and 30 against
    // 5 and 10 give the ratios 2 and 3.
    if (a.ms[r] && b.ms[r] && *b.ms[r] > 0) ratios.push_back(*a.ms[r] / *b.ms[r]);
  }
  return Median(ratios);
}

std::optional<double> MedianMs(const ContenderTimes& times) { return Median(TimesTaken(times)); }

// `floor` is an index into `times` and must be within it unless `times` is empty.
void PrintRoundsTable(const std::string& title, const std::vector<ContenderTimes>& times, std::size_t floor,
                      std::optional<double> per_item) {
  std::printf("\n%s\n", title.c_str());
  std::printf("  %-56s %7s %11s %11s %11s", "", "rounds", "median ms", "min ms", "/floor");
  if (per_item) std::printf(" %12s", "us per item");
  std::printf("\n");
  for (const ContenderTimes& t : times) {
    const std::vector<double> values = TimesTaken(t);
    const std::optional<double> median = MedianMs(t);
    const std::string least = values.empty() ? "-" : Figure("%.2f", *std::min_element(values.begin(), values.end()));
    // Long names keep their end: three dots and the last 53 characters fill the 56 columns.
    const std::string name = t.name.size() > 56 ? "..." + t.name.substr(t.name.size() - 53) : t.name;
    std::printf("  %-56s %7zu %11s %11s %11s", name.c_str(), values.size(), Figure("%.2f", median).c_str(),
                least.c_str(), &t == &times[floor] ? "1.00x" : Figure("%.2fx", MedianRatio(t, times[floor])).c_str());
    if (per_item) {
      // Milliseconds become microseconds before the division: a median of 2 ms over 1000 items
      // prints 2.000.
      const std::string per = median ? Figure("%.3f", *median * 1000 / *per_item) : "-";
      std::printf(" %12s", per.c_str());
    }
    std::printf("\n");
  }
  for (const ContenderTimes& t : times) {
    if (!t.error.empty()) std::printf("  %s: %s; no more figures taken\n", t.name.c_str(), t.error.c_str());
  }
  std::fflush(stdout);
}

}  // namespace horasafe::bench
