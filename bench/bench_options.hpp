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

// The whole numbers from 1 up of `--name=N[,N...]`, taken out of the
// arguments as TakeSizes takes --accounts; the defaults without one.
std::vector<std::size_t> TakeCounts(int& argc, char** argv, const std::string& name,
                                    const std::vector<std::size_t>& defaults);

// The text of `--name=TEXT` (the last one given), taken out of the
// arguments; the fallback without one. Throws std::invalid_argument for an
// empty text.
std::string TakeText(int& argc, char** argv, const std::string& name, const std::string& fallback);

// The program of `--name=PATH` (the fallback without one) as an absolute
// path: the benchmarks start it in a folder of its own.
std::string TakeProgram(int& argc, char** argv, const std::string& name, const std::string& fallback);

// The programs of every `--name=PATH`, in their order (the fallback alone
// without one), as absolute paths, as TakeProgram gives one.
std::vector<std::string> TakePrograms(int& argc, char** argv, const std::string& name, const std::string& fallback);

// Whether the bare switch `--name` was given; taken out of the arguments.
bool TakeSwitch(int& argc, char** argv, const std::string& name);

// The values of every `--name=VALUE` among the arguments, in their order,
// taken out of them ("--door" for --door=PATH, given once for each build).
std::vector<std::string> TakeValues(int& argc, char** argv, const std::string& name);
// The whole number the text is, 0 or more; throws std::invalid_argument
// naming `what` when it is none.
std::size_t WholeNumber(const std::string& text, const std::string& what);
// The numbers of a list like "1000x100,50000x2500", each pair as written;
// throws std::invalid_argument naming `what` for a malformed one.
std::vector<std::pair<std::size_t, std::size_t>> SizePairs(const std::string& text, const std::string& what);

// Throws std::invalid_argument naming the first argument left over, so that
// a mistyped option is not measured without a word.
void RequireNoneLeft(int argc, char** argv);

}  // namespace horasafe::bench
