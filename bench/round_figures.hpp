// Medians and percentiles of the figures the door benchmarks take round by
// round.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace horasafe::bench {

// The value below which `share` (0 to 1) of the values lie, the nearest
// rank; nothing for no values.
inline std::optional<double> Percentile(std::vector<double> values, double share) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(share * static_cast<double>(values.size()));
  const std::size_t at = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return values[std::min(at, values.size() - 1)];
}

// The middle value (of an even number, the mean of the two middle ones).
inline std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

}  // namespace horasafe::bench
