#include "tests/stress/stress_checks.hpp"

#include <map>

#include "tests/support/door_call.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe::stress {

namespace {

constexpr std::size_t kHiddenAt = 62;
constexpr std::size_t kMarkedAt = 63;
constexpr std::size_t kTimeOnTodayAt = 162;
constexpr std::size_t kUserRecord = 180;

std::string NameOf(const std::string& record) {
  const std::string field = record.substr(testing::kNameAt, 36);
  return field.substr(0, field.find('\0'));
}

std::string Signed(long minutes) { return std::string(minutes > 0 ? "+" : "") + std::to_string(minutes); }

// The header record: the banner, a pass count, no day's net, level, hidden
// or marked byte, and a last visit that is a date.
void CheckHeader(const std::string& header, Findings& findings) {
  const bool sound = NameOf(header) == "HoraSafe v2.14" && testing::IsDateTimeText(testing::LastVisitOf(header)) &&
                     testing::I16At(header, testing::kTodayNetAt) == 0 &&
                     testing::I16At(header, testing::kPrivLevelAt) == 0 && header[kHiddenAt] == 0 &&
                     header[kMarkedAt] == 0;
  if (!sound) findings.failures.push_back("the header record is damaged");
}

// Whole records, each an account of a known caller at level 2, last seen
// at a date, never marked, and holding no more than the account limit
// (0: none).
void CheckAccounts(const std::string& bank, int account_limit, std::map<std::string, std::vector<std::size_t>>& records,
                   Findings& findings) {
  for (std::size_t k = 1; k < bank.size() / testing::kRecord; ++k) {
    const std::string record = testing::RecordOf(bank, k);
    const std::string name = NameOf(record);
    const bool sound = IsHolder(name) && testing::IsDateTimeText(testing::LastVisitOf(record)) &&
                       testing::I16At(record, testing::kPrivLevelAt) == 2 && record[kMarkedAt] == 0;
    if (!sound)
      findings.failures.push_back(std::string("account #") + std::to_string(k) + " is damaged: `" + name + "'");
    const long balance = testing::FieldOf(bank, k, testing::kBalanceAt);
    if (account_limit != 0 && balance > account_limit) {
      ++findings.accounts_over_limit;
      findings.failures.push_back(std::string("account #") + std::to_string(k) + " of `" + name + "' holds " +
                                  std::to_string(balance) + " minutes, above the account limit of " +
                                  std::to_string(account_limit));
    }
    records[name].push_back(k);
  }
}

// Every balance a door logged after a booking was within the account limit.
void CheckLoggedBalances(const Ledger& ledger, int account_limit, Findings& findings) {
  if (account_limit == 0) return;
  for (const auto& [name, highest] : ledger.highest_balance) {
    if (highest.first <= account_limit) continue;
    ++findings.logged_over_limit;
    findings.failures.push_back(std::string("a door logged a balance of ") + std::to_string(highest.first) + " for `" +
                                name + "', above the account limit of " + std::to_string(account_limit) + ": " +
                                highest.second);
  }
}

long Sum(const std::string& bank, const std::vector<std::size_t>& records, std::size_t field) {
  long sum = 0;
  for (const std::size_t k : records) sum += testing::FieldOf(bank, k, field);
  return sum;
}

void CheckBalance(const std::string& name, long start, long moved, long now, Findings& findings) {
  const long difference = now - (start + moved);
  if (difference == 0) return;
  (difference > 0 ? findings.balance_made : findings.balance_lost) += difference > 0 ? difference : -difference;
  findings.failures.push_back(std::string("balance of `") + name + "': " + std::to_string(now) + " in the file, " +
                              std::to_string(start) + " at the start " + Signed(moved) + " by the logs (" +
                              std::to_string(difference > 0 ? difference : -difference) + " minutes " +
                              (difference > 0 ? "made" : "lost") + ")");
}

void CheckDay(const std::string& name, long booked, long applied, long pending, Findings& findings) {
  const long difference = applied + pending - booked;
  if (difference == 0) return;
  (difference > 0 ? findings.day_made : findings.day_lost) += difference > 0 ? difference : -difference;
  findings.failures.push_back(std::string("day's net of `") + name + "': the doors booked " + Signed(booked) +
                              ", VEDIRA applied " + Signed(applied) + " and " + Signed(pending) + " is pending (" +
                              std::to_string(difference > 0 ? difference : -difference) + " minutes " +
                              (difference > 0 ? "applied or pending beyond the bookings" : "never applied") + ")");
}

// The user file keeps its records; only VEDIRA's applications change each
// caller's time online today.
void CheckUsers(const StartState& start, const Ledger& ledger, const std::string& users, Findings& findings) {
  if (users.size() != start.users.size()) {
    findings.failures.push_back(std::string("the user file is ") + std::to_string(users.size()) + " bytes, not " +
                                std::to_string(start.users.size()));
    return;
  }
  for (std::size_t i = 0; i < users.size() / kUserRecord; ++i) {
    const std::string before = start.users.substr(i * kUserRecord, kUserRecord);
    std::string now = users.substr(i * kUserRecord, kUserRecord);
    const std::string name = NameOf(before);
    const auto applied = ledger.applied.find(name);
    const long expected = kStartTimeOnToday + (applied == ledger.applied.end() ? 0 : applied->second);
    const long time_on = testing::I16At(now, kTimeOnTodayAt);
    if (time_on != expected) {
      findings.failures.push_back(std::string("time online today of `") + name + "' in the user file: " +
                                  std::to_string(time_on) + ", by VEDIRA's log " + std::to_string(expected));
    }
    if (testing::Put16(now, kTimeOnTodayAt, 0) != testing::Put16(before, kTimeOnTodayAt, 0)) {
      findings.failures.push_back(std::string("the user record of `") + name + "' is damaged");
    }
  }
}

}  // namespace

Findings CheckFinalFiles(const StartState& start, const Ledger& ledger, const std::string& bank,
                         const std::string& users) {
  Findings findings;
  for (const std::string& problem : ledger.problems) findings.failures.push_back(problem);
  CheckLoggedBalances(ledger, start.account_limit, findings);
  if (bank.size() % testing::kRecord != 0 || bank.size() < testing::kRecord) {
    findings.failures.push_back(std::string("the bank data file is ") + std::to_string(bank.size()) +
                                " bytes, not whole records");
    return findings;
  }
  CheckHeader(testing::RecordOf(bank, 0), findings);
  std::map<std::string, std::vector<std::size_t>> records;
  CheckAccounts(bank, start.account_limit, records, findings);
  for (const Holder& h : Holders()) {
    const std::vector<std::size_t>& own = records[h.name];
    if (own.size() > 1) {
      std::string numbers;
      for (const std::size_t k : own) numbers += std::string(" #") + std::to_string(k);
      findings.failures.push_back(std::string("`") + h.name + "' has " + std::to_string(own.size()) +
                                  " accounts:" + numbers);
    }
    const auto started = start.balance.find(h.name);
    CheckBalance(h.name, started == start.balance.end() ? 0 : started->second, ledger.Moved(h.name),
                 Sum(bank, own, testing::kBalanceAt), findings);
    const auto applied = ledger.applied.find(h.name);
    CheckDay(h.name, ledger.Booked(h.name), applied == ledger.applied.end() ? 0 : applied->second,
             Sum(bank, own, testing::kTodayNetAt), findings);
  }
  CheckUsers(start, ledger, users, findings);
  return findings;
}

}  // namespace horasafe::stress
