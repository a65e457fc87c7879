// The options the benchmarks share.
#pragma once

#include <cstddef>
#include <string>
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

// Whether the bare switch `--name` was given; taken out of the arguments.
bool TakeSwitch(int& argc, char** argv, const std::string& name);

// Throws std::invalid_argument naming the first argument left over, so that
// a mistyped option is not measured without a word.
void RequireNoneLeft(int argc, char** argv);

}  // namespace horasafe::bench
