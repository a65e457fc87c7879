#include "bench/bench_options.hpp"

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

}  // namespace horasafe::bench
