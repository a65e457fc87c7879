// The stress run by hand (bench/stress): build/bench/stress_bench
// [operations] [seed] [lines] [nosysop] prints the figures and ends with 1 when it found
// failures. HORASAFE_STRESS_LIMITS=1 in the environment runs it under the
// daily and account limits of the callers' level.
#include <cstdio>
#include <cstdlib>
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
  const char* limits = std::getenv("HORASAFE_STRESS_LIMITS");
  options.limits = limits != nullptr && *limits != '\0' && std::string(limits) != "0";
  std::printf("stress seed %u, %ld operations%s, programs in %s\n", options.seed, options.operations,
              options.limits ? " under limits" : "", options.build.c_str());
  std::fflush(stdout);
  const horasafe::stress::StressReport report = horasafe::stress::RunStress(options);
  std::printf("%s", report.Summary(options).c_str());
  if (report.date_changed) std::printf("the day changed during the run: the figures do not count\n");
  return report.findings.failures.empty() ? 0 : 1;
}
