// Eight lines, the sysop's manager, sorts and VEDIRA on one bank data file
// and one user file at once: afterwards every minute is where the logs say
// it went, and the files are whole; under limits, also no account holds
// more than its account limit.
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

// The options of a run of the suite: `operations` unless the environment
// chooses others, and a seed at random unless it chooses one.
StressOptions SuiteOptions(long operations, bool limits) {
  StressOptions options;
  options.build = testing::BuildDir();
  options.operations = FromEnvironment("HORASAFE_STRESS_OPERATIONS", operations);
  options.seed = static_cast<unsigned>(FromEnvironment("HORASAFE_STRESS_SEED", std::random_device{}()));
  options.limits = limits;
  return options;
}

bool ProgramsBuilt(const StressOptions& options) {
  return std::filesystem::exists(options.build + "/HoraSafe") && std::filesystem::exists(options.build + "/VEDIRA");
}

// Runs the stress run and prints its figures.
StressReport RunAndPrint(const StressOptions& options) {
  std::printf("stress seed %u (HORASAFE_STRESS_SEED=%u repeats the plan)\n", options.seed, options.seed);
  StressReport report = RunStress(options);
  std::printf("%s", report.Summary(options).c_str());
  return report;
}

// Every planned movement was made (or, where a menu offered none, counted)
// and the checks found nothing.
void ExpectSound(const StressOptions& options, const StressReport& report) {
  EXPECT_EQ(report.operations + report.moves_not_offered, options.operations);
  EXPECT_TRUE(report.findings.failures.empty()) << "the failures are listed above";
}

TEST(Stress, EveryMinuteIsWhereTheLogsSayItWent) {
  const StressOptions options = SuiteOptions(HORASAFE_STRESS_OPERATIONS, false);
  if (!ProgramsBuilt(options)) GTEST_FAIL() << "build/HoraSafe and build/VEDIRA have not been built";
  const StressReport report = RunAndPrint(options);
  if (report.date_changed) GTEST_SKIP() << "the day changed during the run";
  ExpectSound(options, report);
  // Without limits a menu always offers a deposit.
  EXPECT_EQ(report.moves_not_offered, 0);
}

// Level NORMAL with a daily limit and an account limit: deposits go back to
// the caller's time where the account is full by the time they are written,
// withdrawals stop at the day's ceiling, transfers at a full account, and
// still no minute is lost or made.
TEST(Stress, UnderLimitsEveryMinuteIsWhereTheLogsSayItWent) {
  const StressOptions options = SuiteOptions(HORASAFE_STRESS_LIMITS_OPERATIONS, true);
  if (!ProgramsBuilt(options)) GTEST_FAIL() << "build/HoraSafe and build/VEDIRA have not been built";
  const StressReport report = RunAndPrint(options);
  if (report.date_changed) GTEST_SKIP() << "the day changed during the run";
  ExpectSound(options, report);
  // Both limits cut movements in a run of the suite's length.
  if (options.operations >= HORASAFE_STRESS_LIMITS_OPERATIONS) {
    EXPECT_GT(report.deposits_cut, 0) << "no deposit met the account limit";
    EXPECT_GT(report.withdrawals_cut, 0) << "no withdrawal met the daily ceiling";
  }
}

}  // namespace
}  // namespace horasafe::stress
