// The options the benchmarks share.
#pragma once

#include <cstddef>
#include <vector>

namespace horasafe::bench {

// The sizes from --accounts=N[,N...], taken out of the arguments; the
// defaults without one. Throws std::invalid_argument for a malformed list.
std::vector<std::size_t> TakeSizes(int& argc, char** argv, const std::vector<std::size_t>& defaults);

}  // namespace horasafe::bench
