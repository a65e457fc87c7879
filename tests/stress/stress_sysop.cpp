#include "tests/stress/stress_sysop.hpp"

#include <filesystem>

#include "tests/stress/stress_world.hpp"
#include "tests/support/run_program.hpp"

namespace horasafe::stress {

namespace {

std::string Ended(const std::string& what, const testing::ProgramResult& r) {
  if (r.timed_out) return what + " did not end";
  if (r.exited && r.exit_code == 0) return "";
  return what + " ended with code " + std::to_string(r.exit_code) + ", signal " + std::to_string(r.signal) + ": " +
         r.err;
}

testing::ProgramRun At(const std::string& program, const std::string& dir) {
  testing::ProgramRun run;
  run.path = program;
  run.cwd = dir;
  run.env = {"HORASAFE_COM1=none"};
  run.timeout = std::chrono::seconds(60);
  return run;
}

// The manager at the DOS prompt with its keys in a file: jump to an
// account, hide it (or unhide it), leave.
std::string EditAnAccount(const std::string& build, const std::string& dir, std::mt19937& random) {
  const auto records = static_cast<long>(std::filesystem::file_size(std::filesystem::path(dir) / kBankFile) / 64);
  if (records < 2) return "";
  const long account = std::uniform_int_distribution<long>(1, records - 1)(random);
  const std::string keys = std::string("J") + std::to_string(account) + "\rEHQ";
  const std::string key_file = dir + "/.manager-keys";
  {
    std::FILE* f = std::fopen(key_file.c_str(), "wb");
    if (f == nullptr) return "cannot write the manager's keys";
    std::fwrite(keys.data(), 1, keys.size(), f);
    std::fclose(f);
  }
  testing::ProgramRun run = At(build + "/HoraSafe", dir);
  run.args = {"/E"};
  run.stdin_path = key_file;
  return Ended("the manager", testing::RunProgram(run));
}

std::string Sort(const std::string& build, const std::string& dir, std::mt19937& random) {
  const char* keys[] = {"NAME", "DATE", "AMOUNT"};
  testing::ProgramRun run = At(build + "/HoraSafe", dir);
  run.args = {std::string("/S") + keys[random() % 3] + (random() % 2 == 0 ? "" : "-")};
  return Ended("the sort", testing::RunProgram(run));
}

std::string Vedira(const std::string& build, const std::string& dir) {
  testing::ProgramRun run = At(build + "/VEDIRA", dir);
  run.args = {std::string("/B") + kBankFile, std::string("/U") + kUserFile, std::string("/L") + kVediraLog};
  return Ended("VEDIRA", testing::RunProgram(run));
}

}  // namespace

std::string RunSysopJob(SysopJob job, const std::string& build, const std::string& dir, std::mt19937& random) {
  switch (job) {
    case SysopJob::ManagerEdit: return EditAnAccount(build, dir, random);
    case SysopJob::Sort: return Sort(build, dir, random);
    case SysopJob::Vedira: return Vedira(build, dir);
  }
  return "";
}

}  // namespace horasafe::stress
