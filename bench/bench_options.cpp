#include "bench/bench_options.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace horasafe::bench {

std::vector<std::size_t> TakeSizes(int& argc, char** argv, const std::vector<std::size_t>& defaults) {
  std::vector<std::size_t> sizes;
  const std::string option = "--accounts=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.starts_with(option)) {
      argv[kept++] = argv[i];
      continue;
    }
    std::size_t at = option.size();
    while (at < arg.size()) {
      std::size_t used = 0;
      unsigned long n = 0;
      try {
        n = std::stoul(arg.substr(at), &used);
      } catch (const std::logic_error&) {
        used = 0;
      }
      if (used == 0 || n == 0) throw std::invalid_argument("--accounts takes whole numbers from 1 up");
      sizes.push_back(n);
      at += used;
      if (at < arg.size() && arg[at] != ',') throw std::invalid_argument("--accounts takes numbers apart by commas");
      ++at;
    }
  }
  argc = kept;
  return sizes.empty() ? defaults : sizes;
}

std::vector<std::string> TakeValues(int& argc, char** argv, const std::string& name) {
  std::vector<std::string> values;
  const std::string option = name + "=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(option)) {
      values.push_back(arg.substr(option.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return values;
}

bool TakeFlag(int& argc, char** argv, const std::string& flag) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == flag) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return found;
}

std::size_t WholeNumber(const std::string& text, const std::string& what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) {
    throw std::invalid_argument(what + " takes a whole number, not \"" + text + "\"");
  }
  return std::stoul(text);
}

std::vector<std::pair<std::size_t, std::size_t>> SizePairs(const std::string& text, const std::string& what) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const std::size_t x = item.find('x');
    if (x == std::string::npos) throw std::invalid_argument(what + " takes sizes like 1000x100, not \"" + item + "\"");
    const std::size_t first = WholeNumber(item.substr(0, x), what);
    const std::size_t second = WholeNumber(item.substr(x + 1), what);
    if (first == 0 || second == 0) throw std::invalid_argument(what + " takes sizes from 1x1 up");
    pairs.emplace_back(first, second);
    at = comma + 1;
  }
  return pairs;
}

}  // namespace horasafe::bench
