#include "bench/bench_options.hpp"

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

bool TakeSwitch(int& argc, char** argv, const std::string& name) {
  bool given = false;
  TakeOut(argc, argv, [&](const std::string& arg) {
    if (arg != name) return false;
    given = true;
    return true;
  });
  return given;
}

void RequireNoneLeft(int argc, char** argv) {
  if (argc > 1) throw std::invalid_argument(std::string("unknown argument ") + argv[1]);
}

}  // namespace horasafe::bench
