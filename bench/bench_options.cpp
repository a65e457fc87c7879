#include "bench/bench_options.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace horasafe::bench {

namespace {

// Hands every argument that `take` claims to it and keeps the others, in
// their order, in front of argv.
void TakeOut(int& argc, char** argv, const std::function<bool(const std::string&)>& take) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (!take(argv[i])) argv[kept++] = argv[i];
  }
  argc = kept;
}

std::vector<std::size_t> NumberList(const std::string& arg, std::size_t at, const std::string& name) {
  std::vector<std::size_t> numbers;
  while (at < arg.size()) {
    std::size_t used = 0;
    unsigned long n = 0;
    try {
      n = std::stoul(arg.substr(at), &used);
    } catch (const std::logic_error&) {
      used = 0;
    }
    if (used == 0 || n == 0) throw std::invalid_argument(name + " takes whole numbers from 1 up");
    numbers.push_back(n);
    at += used;
    if (at < arg.size() && arg[at] != ',') throw std::invalid_argument(name + " takes numbers apart by commas");
    ++at;
  }
  return numbers;
}

}  // namespace

std::vector<std::size_t> TakeSizes(int& argc, char** argv, const std::vector<std::size_t>& defaults) {
  return TakeCounts(argc, argv, "--accounts", defaults);
}

std::vector<std::size_t> TakeCounts(int& argc, char** argv, const std::string& name,
                                    const std::vector<std::size_t>& defaults) {
  std::vector<std::size_t> counts;
  const std::string option = name + "=";
  TakeOut(argc, argv, [&](const std::string& arg) {
    if (!arg.starts_with(option)) return false;
    const std::vector<std::size_t> more = NumberList(arg, option.size(), name);
    counts.insert(counts.end(), more.begin(), more.end());
    return true;
  });
  return counts.empty() ? defaults : counts;
}

std::string TakeText(int& argc, char** argv, const std::string& name, const std::string& fallback) {
  std::string text = fallback;
  const std::string option = name + "=";
  TakeOut(argc, argv, [&](const std::string& arg) {
    if (!arg.starts_with(option)) return false;
    text = arg.substr(option.size());
    if (text.empty()) throw std::invalid_argument(name + " takes a text");
    return true;
  });
  return text;
}

std::string TakeProgram(int& argc, char** argv, const std::string& name, const std::string& fallback) {
  return std::filesystem::absolute(TakeText(argc, argv, name, fallback)).string();
}

std::vector<std::string> TakePrograms(int& argc, char** argv, const std::string& name, const std::string& fallback) {
  std::vector<std::string> programs = TakeValues(argc, argv, name);
  if (programs.empty()) programs.push_back(fallback);
  for (std::string& program : programs) program = std::filesystem::absolute(program).string();
  return programs;
}

bool TakeSwitch(int& argc, char** argv, const std::string& name) {
  bool given = false;
  TakeOut(argc, argv, [&](const std::string& arg) {
    if (arg != name) return false;
    given = true;
    return true;
  });
  return given;
}

std::vector<std::string> TakeValues(int& argc, char** argv, const std::string& name) {
  std::vector<std::string> values;
  const std::string option = name + "=";
  TakeOut(argc, argv, [&](const std::string& arg) {
    if (!arg.starts_with(option)) return false;
    values.push_back(arg.substr(option.size()));
    return true;
  });
  return values;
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

void RequireNoneLeft(int argc, char** argv) {
  if (argc > 1) throw std::invalid_argument(std::string("unknown argument ") + argv[1]);
}

}  // namespace horasafe::bench
