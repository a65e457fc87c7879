// A sort killed with SIGKILL at random moments, over and over: the bank data
// file must afterwards be byte for byte the old file or the sorted one,
// whole, never a mixture or a part. A temporary file (HoraSafe.Tmp and six
// random characters) left behind by a killed sort is allowed; no later sort
// takes it up, and one that runs to its end leaves none.
//
// The sort runs in its own process (build/tests/sort_victim), which says
// when it has opened the file and is about to sort; the kill comes a random
// time after that, spread over the time a whole sort takes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/bank_record.hpp"
#include "manager/sort.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::BuildDir;
using testing::ChildDescriptor;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ScratchDir;
using testing::WatchedDescriptor;

// The largest file the callers let the sort have.
constexpr int kAccounts = 2499;
constexpr int kKills = 30;

// A header and kAccounts accounts whose names, visits and balances repeat
// often, so that the sorts have many runs of equal keys.
std::string BankFileBytes() {
  const char* first_names[] = {"Ann", "Bob", "al", "Zed", "Mary", "Jo"};
  const char* surnames[] = {"Smith", "Smithers", "Jones", "Brown", "mcDonald", "Adams", "Baker", "Cole"};
  std::mt19937 random(2499);
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("01 Jan 93 00:00:00");
  header.SetBalance(1234);
  std::string bytes(reinterpret_cast<const char*>(header.data()), kBankRecordSize);
  for (int k = 1; k <= kAccounts; ++k) {
    BankRecord account;
    account.SetName(std::string(first_names[random() % std::size(first_names)]) + " " +
                    surnames[random() % std::size(surnames)]);
    char visit[24];
    std::snprintf(visit, sizeof visit, "%02u Mar %02u %02u:00:00", static_cast<unsigned>(random() % 28 + 1),
                  static_cast<unsigned>(random() % 4 + 97) % 100, static_cast<unsigned>(random() % 24));
    account.SetLastVisit(visit);
    account.SetBalance(static_cast<std::int16_t>(static_cast<int>(random() % 40) * 25 - 200));
    account.SetPrivLevel(static_cast<std::int16_t>(k % 14 - 2));
    account.SetTodayNet(static_cast<std::int16_t>(k));  // each account told apart
    bytes.append(reinterpret_cast<const char*>(account.data()), kBankRecordSize);
  }
  return bytes;
}

struct SortOrder {
  SortKey key;
  const char* key_word;
  bool normal;
  std::string sorted;  // the bank file after a whole sort
};

class SortKillTest : public ::testing::Test {
 protected:
  std::string BankPath() const { return dir / "bank/Horasafe.Dat"; }
  void PutOldFile() const { dir.Write("bank/Horasafe.Dat", old_file); }

  // Runs the victim over the old file and kills it `delay` after it said it
  // was about to sort (no kill for a negative delay).
  ProgramResult RunVictim(const SortOrder& order, std::chrono::microseconds delay) const {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string said;
    bool killed = false;
    ProgramRun run;
    run.path = BuildDir() + "/tests/sort_victim";
    run.args = {BankPath(), order.key_word, order.normal ? "normal" : "reversed"};
    run.descriptors = {ChildDescriptor::Give(3, ready[1])};
    run.watched = {WatchedDescriptor{ready[0], [&](std::string_view bytes) {
                                       said += bytes;
                                       if (killed || delay.count() < 0 || said.find('\n') == std::string::npos) return;
                                       std::this_thread::sleep_for(delay);
                                       // Until the runner reaps it, the pid is the victim's, alive or a zombie.
                                       ::kill(static_cast<pid_t>(std::stol(said)), SIGKILL);
                                       killed = true;
                                     }}};
    run.timeout = std::chrono::seconds(30);
    ProgramResult result = testing::RunProgram(run);
    ::close(ready[0]);
    ::close(ready[1]);
    return result;
  }

  ScratchDir dir;
  const std::string old_file = BankFileBytes();
};

TEST_F(SortKillTest, AKilledSortLeavesTheOldFileOrTheSortedOneWhole) {
  ASSERT_TRUE(std::filesystem::exists(BuildDir() + "/tests/sort_victim")) << "build/tests/sort_victim is not built";
  std::vector<SortOrder> orders = {{SortKey::Name, "name", true, {}},     {SortKey::Date, "date", false, {}},
                                   {SortKey::Amount, "amount", true, {}}, {SortKey::Name, "name", false, {}},
                                   {SortKey::Date, "date", true, {}},     {SortKey::Amount, "amount", false, {}}};
  // The sorted files, and how long a whole sort takes, from sorts in this
  // process.
  std::chrono::steady_clock::duration longest{};
  for (SortOrder& order : orders) {
    PutOldFile();
    BankFile bank;
    ASSERT_TRUE(bank.Open(BankPath()));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SortBankFile(bank, order.key, order.normal, SortScreen{}));
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    bank.Close();
    order.sorted = dir.Read("bank/Horasafe.Dat");
    ASSERT_NE(order.sorted, old_file);
  }

  // Delays up to a little more than the longest sort: most kills land
  // during one, some after its end.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(longest * 6 / 5);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::int64_t> delays(0, span.count());
  int during_sort = 0;
  int old_files = 0;
  int sorted_files = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const SortOrder& order = orders[kill % orders.size()];
    const std::chrono::microseconds delay(delays(random));
    SCOPED_TRACE("kill " + std::to_string(kill + 1) + " by " + order.key_word + (order.normal ? "" : " reversed") +
                 " after " + std::to_string(delay.count()) + " us");
    PutOldFile();
    const ProgramResult result = RunVictim(order, delay);
    ASSERT_FALSE(result.timed_out);
    // Killed on the way, or at its end before the kill came.
    ASSERT_TRUE(result.signal == SIGKILL || (result.exited && result.exit_code == 0))
        << "exit code " << result.exit_code << ", signal " << result.signal << ": " << result.err;
    if (result.signal == SIGKILL) ++during_sort;
    const std::string now = dir.Read("bank/Horasafe.Dat");
    if (now == old_file) {
      ++old_files;
    } else if (now == order.sorted) {
      ++sorted_files;
    } else {
      ADD_FAILURE() << "the bank file is neither the old one nor the sorted one (" << now.size() << " bytes)";
    }
  }
  EXPECT_GT(during_sort, 0) << "no kill came while a sort was running";
  std::printf("%d kills within %lld us: %d during a sort; %d old files, %d sorted files left\n", kKills,
              static_cast<long long>(span.count()), during_sort, old_files, sorted_files);

  // Whatever the kills left in the folder is a temporary file of theirs.
  const auto left_in_bank = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "bank")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> left = left_in_bank();
  for (const std::string& name : left) {
    EXPECT_TRUE(name == "Horasafe.Dat" || name.starts_with("HoraSafe.Tmp.")) << name;
  }

  // A sort that runs to its end after all that gives the sorted file,
  // whatever temporary files the kills left, and adds none to them.
  PutOldFile();
  const ProgramResult whole = RunVictim(orders[0], std::chrono::microseconds(-1));
  EXPECT_TRUE(whole.exited && whole.exit_code == 0) << whole.err;
  EXPECT_EQ(dir.Read("bank/Horasafe.Dat"), orders[0].sorted);
  EXPECT_EQ(left_in_bank(), left);
}

}  // namespace
}  // namespace horasafe
