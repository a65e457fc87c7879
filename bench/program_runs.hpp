// Starting the programs under measurement and their floors: a run to its
// end that says why it gives no figure, and a count of a run's system calls
// under strace.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.hpp"

namespace horasafe::bench {

// Runs the program to its end. Why the run gives no figure (it could not be
// started, ran past its time limit, was ended by a signal or ended with an
// exit code other than 0, with the end of what it said on standard error),
// or empty when it ended with exit code 0.
std::string RunToTheEnd(const testing::ProgramRun& run);

// The system calls of one run, as `strace -c -f` counts them (the program
// and any process it starts).
struct SystemCalls {
  std::uint64_t total = 0;
  std::map<std::string, std::uint64_t> by_name;
  std::string error;  // why there is no count
};

// Runs the program once under strace, which must be on PATH, with the count
// written to `count_file`.
SystemCalls CountSystemCalls(const testing::ProgramRun& run, const std::string& count_file);

// A table of the counts, each divided by `per` (the transactions or the
// accounts of the run): the total, then the calls that make up most of it.
void PrintSystemCalls(const std::string& title, const std::vector<std::pair<std::string, SystemCalls>>& counts,
                      double per);

}  // namespace horasafe::bench
