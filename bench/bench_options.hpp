// The options the benchmarks share.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace horasafe::bench {

// The sizes from --accounts=N[,N...], taken out of the arguments; the
// defaults without one. Throws std::invalid_argument for a malformed list.
std::vector<std::size_t> TakeSizes(int& argc, char** argv, const std::vector<std::size_t>& defaults);

// The values of every --name=VALUE among the arguments, in their order,
// taken out of them ("--door" for --door=PATH).
std::vector<std::string> TakeValues(int& argc, char** argv, const std::string& name);
// Whether the flag (--strace, say) stands among the arguments; it is taken
// out of them.
bool TakeFlag(int& argc, char** argv, const std::string& flag);
// The whole number the text is, 0 or more; throws std::invalid_argument
// naming `what` when it is none.
std::size_t WholeNumber(const std::string& text, const std::string& what);
// The numbers of a list like "1000x100,50000x2500", each pair as written;
// throws std::invalid_argument naming `what` for a malformed one.
std::vector<std::pair<std::size_t, std::size_t>> SizePairs(const std::string& text, const std::string& what);

}  // namespace horasafe::bench
