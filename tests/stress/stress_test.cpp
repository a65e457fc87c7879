// Eight lines, the sysop's manager, sorts and VEDIRA on one bank data file
// and one user file at once: afterwards every minute is where the logs say
// it went, and the files are whole.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/stress/stress_run.hpp"
#include "tests/support/run_program.hpp"

namespace horasafe::stress {
namespace {

long FromEnvironment(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::stol(value) : otherwise;
}

TEST(Stress, EveryMinuteIsWhereTheLogsSayItWent) {
  StressOptions options;
  options.build = testing::BuildDir();
  if (!std::filesystem::exists(options.build + "/HoraSafe") || !std::filesystem::exists(options.build + "/VEDIRA")) {
    GTEST_SKIP() << "build/HoraSafe and build/VEDIRA have not been built";
  }
  options.operations = FromEnvironment("HORASAFE_STRESS_OPERATIONS", HORASAFE_STRESS_OPERATIONS);
  options.seed = static_cast<unsigned>(FromEnvironment("HORASAFE_STRESS_SEED", std::random_device{}()));
  std::printf("stress seed %u (HORASAFE_STRESS_SEED=%u repeats the plan)\n", options.seed, options.seed);
  const StressReport report = RunStress(options);
  std::printf("%s", report.Summary(options).c_str());
  if (report.date_changed) GTEST_SKIP() << "the day changed during the run";
  EXPECT_EQ(report.operations, options.operations);
  EXPECT_TRUE(report.findings.failures.empty()) << "the failures are listed above";
}

}  // namespace
}  // namespace horasafe::stress
