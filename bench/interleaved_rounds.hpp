// Programs timed against their floor, round by round: each round runs every
// contender once, in an order that moves on by one each round, so that what
// else the machine does at the time falls on all of them alike. The summary
// gives each contender's median time and, beside the floor, the median of
// its per-round ratios (its time in a round over the floor's time in the
// same round).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace horasafe::bench {

struct Contender {
  std::string name;
  // Before each run, untimed: the files put back as they were.
  std::function<void()> prepare;
  // The timed run: why it gives no figure, or empty when it ran as it should.
  std::function<std::string()> run;
  // After each run, untimed: what is wrong with what it left, or empty.
  std::function<std::string()> check;
};

struct ContenderTimes {
  std::string name;
  std::vector<std::optional<double>> ms;  // by round; none once it failed
  std::string error;                      // why it stopped giving figures
};

// Runs `rounds` rounds of the contenders. A contender whose run or check
// fails gives no more figures, and the others go on.
std::vector<ContenderTimes> RunRounds(const std::vector<Contender>& contenders, std::size_t rounds);

// The median of a's time over b's, over the rounds that have both.
std::optional<double> MedianRatio(const ContenderTimes& a, const ContenderTimes& b);
// The median of a contender's times.
std::optional<double> MedianMs(const ContenderTimes& times);

// The table of one size: for each contender its median time, the median of
// its ratios to the floor (the contender of that index) and, when
// `per_item` is given, its median time per item in microseconds; then the
// contenders that gave no figure, and why.
void PrintRoundsTable(const std::string& title, const std::vector<ContenderTimes>& times, std::size_t floor,
                      std::optional<double> per_item = std::nullopt);

}  // namespace horasafe::bench
