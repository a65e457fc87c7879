// The stress run by hand (bench/stress): build/bench/stress_bench
// [operations] [seed] [lines] [nosysop] prints the figures and ends with 1 when it found
// failures.
#include <cstdio>
#include <random>
#include <string>

#include "tests/stress/stress_run.hpp"
#include "tests/support/run_program.hpp"

int main(int argc, char** argv) {
  horasafe::stress::StressOptions options;
  options.build = horasafe::testing::BuildDir();
  options.operations = argc > 1 ? std::stol(argv[1]) : 10000;
  options.seed = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : std::random_device{}();
  if (argc > 3) options.lines = std::stoi(argv[3]);
  if (argc > 4) options.sysop = std::string(argv[4]) != "nosysop";
  std::printf("stress seed %u, %ld operations, programs in %s\n", options.seed, options.operations,
              options.build.c_str());
  std::fflush(stdout);
  const horasafe::stress::StressReport report = horasafe::stress::RunStress(options);
  std::printf("%s", report.Summary(options).c_str());
  if (report.date_changed) std::printf("the day changed during the run: the figures do not count\n");
  return report.findings.failures.empty() ? 0 : 1;
}
