#include "tests/stress/stress_run.hpp"

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/stress/stress_call.hpp"
#include "tests/stress/stress_sysop.hpp"
#include "tests/stress/stress_world.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe::stress {

namespace {

// The movements still to be made, taken a call's worth at a time.
class Budget {
 public:
  explicit Budget(long operations) : left_(operations) {}
  long Take(long wanted) {
    long left = left_.load();
    while (left > 0 && !left_.compare_exchange_weak(left, left - std::min(left, wanted))) {
    }
    return std::min(std::max(left, 0L), wanted);
  }

 private:
  std::atomic<long> left_;
};

// Who is on a line now, so that a caller can also be picked who is.
class OnLine {
 public:
  // A caller at random, or (one time in five) one already on another line.
  std::string Pick(std::mt19937& random, bool& beside_himself) {
    const std::lock_guard<std::mutex> lock(mutex_);
    beside_himself = !callers_.empty() && random() % 5 == 0;
    std::string name;
    if (beside_himself) {
      auto it = callers_.begin();
      std::advance(it, static_cast<long>(random() % callers_.size()));
      name = *it;
    } else {
      name = Holders()[random() % Holders().size()].name;
    }
    callers_.insert(name);
    return name;
  }
  void Left(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    callers_.erase(callers_.find(name));
  }

 private:
  std::mutex mutex_;
  std::multiset<std::string> callers_;
};

std::vector<PlannedMove> PlanMoves(const std::string& caller, long count, std::mt19937& random) {
  std::vector<PlannedMove> moves;
  for (long i = 0; i < count; ++i) {
    PlannedMove move;
    const unsigned roll = random() % 20;
    move.kind = roll < 8 ? Move::Deposit : roll < 15 ? Move::Withdrawal : Move::Transfer;
    move.minutes = static_cast<int>(move.kind == Move::Transfer ? random() % 10 + 1 : random() % 30 + 1);
    do {
      move.recipient = Holders()[random() % Holders().size()].name;
    } while (move.recipient == caller);
    moves.push_back(move);
  }
  return moves;
}

class Run {
 public:
  Run(const StressOptions& options, const testing::ScratchDir& dir)
      : options_(options), dir_(dir), budget_(options.operations) {}

  void Line(int line) {
    std::mt19937 random(options_.seed * 1000u + static_cast<unsigned>(line));
    for (;;) {
      const long count = budget_.Take(static_cast<long>(random() % 3 + 1));
      if (count == 0) return;
      CallPlan plan;
      plan.line = line;
      bool beside_himself = false;
      plan.caller = on_line_.Pick(random, beside_himself);
      plan.moves = PlanMoves(plan.caller, count, random);
      dir_.Write(LastUserFileOf(line), UserRecordOf(plan.caller));
      const CallOutcome outcome = RunDoorCall(options_.build, dir_.path().string(), plan, options_.pause);
      on_line_.Left(plan.caller);
      Count(outcome, beside_himself);
    }
  }

  void Sysop() {
    std::mt19937 random(options_.seed ^ 0x5EEDu);
    while (options_.sysop && !lines_done_.load()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 600 + 100);
      while (!lines_done_.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (lines_done_.load()) return;
      const auto job = static_cast<SysopJob>(random() % 3);
      const std::string problem = RunSysopJob(job, options_.build, dir_.path().string(), random);
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!problem.empty()) report_.findings.failures.push_back(problem);
      ++(job == SysopJob::ManagerEdit ? report_.manager_edits
         : job == SysopJob::Sort      ? report_.sorts
                                      : report_.vedira_runs);
    }
  }

  StressReport Go() {
    std::vector<std::thread> lines;
    for (int line = 1; line <= options_.lines; ++line) lines.emplace_back([this, line] { Line(line); });
    std::thread sysop([this] { Sysop(); });
    for (std::thread& t : lines) t.join();
    lines_done_.store(true);
    sysop.join();
    return report_;
  }

 private:
  void Count(const CallOutcome& outcome, bool beside_himself) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++report_.calls;
    if (beside_himself) ++report_.calls_beside_themselves;
    if (!outcome.quit) ++report_.calls_cut_short;
    report_.deposits += outcome.deposits;
    report_.withdrawals += outcome.withdrawals;
    report_.transfers += outcome.transfers;
    report_.recipients_not_found += outcome.recipients_not_found;
    report_.deposits_cut += outcome.deposits_cut;
    report_.withdrawals_cut += outcome.withdrawals_cut;
    report_.transfers_to_full += outcome.transfers_to_full;
    report_.moves_not_offered += outcome.moves_not_offered;
    report_.operations += outcome.deposits + outcome.withdrawals + outcome.transfers;
    if (!outcome.problem.empty()) report_.findings.failures.push_back(outcome.problem);
  }

  const StressOptions& options_;
  const testing::ScratchDir& dir_;
  Budget budget_;
  OnLine on_line_;
  std::atomic<bool> lines_done_{false};
  std::mutex mutex_;
  StressReport report_;
};

std::string Today() { return testing::TodayAtMidnight().substr(0, 9); }

}  // namespace

StressReport RunStress(const StressOptions& options) {
  const testing::ScratchDir dir;
  const std::string day = Today();
  const StartState start = WriteStart(dir, options.limits);
  const auto started = std::chrono::steady_clock::now();
  StressReport report = Run(options, dir).Go();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report.date_changed = Today() != day;

  for (int line = 1; line <= kLines; ++line) ReadDoorLog(dir.Read(DoorLogOf(line)), report.ledger);
  ReadVediraLog(dir.Read(kVediraLog), report.ledger);
  Findings findings = CheckFinalFiles(start, report.ledger, dir.Read(kBankFile), dir.Read(kUserFile));
  findings.failures.insert(findings.failures.begin(), report.findings.failures.begin(), report.findings.failures.end());
  report.findings = findings;
  return report;
}

std::string StressReport::Summary(const StressOptions& options) const {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  out << "stress run, seed " << options.seed << ": " << operations << " operations (" << deposits << " deposits, "
      << withdrawals << " withdrawals, " << transfers << " transfers of which " << recipients_not_found
      << " found no account) in " << calls << " calls on " << options.lines << " lines (" << calls_beside_themselves
      << " by a caller already on another line, " << calls_cut_short << " cut short); " << manager_edits
      << " manager edits, " << sorts << " sorts, " << vedira_runs << " VEDIRA runs; " << seconds << " s, "
      << (seconds > 0 ? static_cast<double>(operations) / seconds : 0.0) << " operations/s\n";
  if (options.limits) {
    out << "limits on (NORMAL " << kDailyLimit << " " << kAccountLimit << "): " << deposits_cut << " deposits and "
        << withdrawals_cut << " withdrawals cut, " << transfers_to_full << " transfers to a full account; "
        << moves_not_offered << " operations no menu offered\n";
  }
  out << "logs: " << ledger.deposit_lines << " deposits, " << ledger.withdrawal_lines << " withdrawals, "
      << ledger.transfer_lines << " transfers, " << ledger.new_accounts << " new accounts; " << ledger.vedira_lines
      << " applications by VEDIRA\n";
  out << "failures found: " << findings.failures.size() << "; balances: " << findings.balance_lost << " minutes lost, "
      << findings.balance_made << " made; day's net: " << findings.day_lost << " minutes never applied, "
      << findings.day_made << " applied or pending beyond the bookings";
  if (options.limits) {
    out << "; above the account limit: " << findings.accounts_over_limit << " accounts in the file, "
        << findings.logged_over_limit << " holders in the door logs";
  }
  out << "\n";
  for (const std::string& failure : findings.failures) out << "  " << failure << "\n";
  return out.str();
}

}  // namespace horasafe::stress
