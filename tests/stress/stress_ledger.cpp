#include "tests/stress/stress_ledger.hpp"

#include <regex>

#include "tests/support/door_call.hpp"

namespace horasafe::stress {

namespace {

long Of(const std::map<std::string, long>& minutes, const std::string& name) {
  const auto it = minutes.find(name);
  return it == minutes.end() ? 0 : it->second;
}

void Highest(Ledger& ledger, const std::string& caller, long balance, const std::string& line) {
  const auto [it, first] = ledger.highest_balance.try_emplace(caller, balance, line);
  if (!first && balance > it->second.first) it->second = {balance, line};
}

}  // namespace

long Ledger::Booked(const std::string& name) const { return Of(deposited, name) - Of(withdrawn, name); }

long Ledger::Moved(const std::string& name) const {
  return Booked(name) - Of(given, name) + Of(received, name) + Of(free_minutes, name);
}

void ReadDoorLog(const std::string& log, Ledger& ledger) {
  static const std::regex kEnters(R"(\+ BNK  (.*) - Enters the HoraSafe v2\.14\.)");
  static const std::regex kDeposit(R"(= BNK  Deposits (\d+) min\. Time Remaining = -?\d+, Balance = (-?\d+)\.)");
  static const std::regex kWithdrawal(R"(= BNK  Withdrew (\d+) min\. Time Remaining = -?\d+, Balance = (-?\d+)\.)");
  static const std::regex kTransfer(R"(= BNK  (.*) - transfered (\d+) min\. to (.*)\.)");
  static const std::regex kNewAccount(R"(\+ BNK  Creating a New Bank Account\?(?: Balance = (-?\d+)\.)?)");
  std::string caller;
  for (const std::string& line : testing::LogLines(log)) {
    std::smatch m;
    if (std::regex_match(line, m, kEnters)) {
      caller = m[1];
    } else if (std::regex_match(line, m, kDeposit)) {
      ledger.deposited[caller] += std::stol(m[1]);
      ++ledger.deposit_lines;
      Highest(ledger, caller, std::stol(m[2]), line);
    } else if (std::regex_match(line, m, kWithdrawal)) {
      ledger.withdrawn[caller] += std::stol(m[1]);
      ++ledger.withdrawal_lines;
      Highest(ledger, caller, std::stol(m[2]), line);
    } else if (std::regex_match(line, m, kTransfer)) {
      if (m[1] != caller) ledger.problems.push_back(std::string("a transfer by another caller: ") + line);
      ledger.given[m[1]] += std::stol(m[2]);
      ledger.received[m[3]] += std::stol(m[2]);
      ++ledger.transfer_lines;
    } else if (std::regex_match(line, m, kNewAccount)) {
      if (m[1].matched) ledger.free_minutes[caller] += std::stol(m[1]);
      ++ledger.new_accounts;
    } else if (line.starts_with("=") || line.starts_with("(no line end)")) {
      ledger.problems.push_back(std::string("a door log line not understood: ") + line);
    }
  }
}

void ReadVediraLog(const std::string& log, Ledger& ledger) {
  static const std::regex kApplied(R"(\+ BNK  (.*), Who (Deposited|Withdrew) (\d+) mins\. TimeToday -?\d+\.)");
  for (const std::string& line : testing::LogLines(log)) {
    std::smatch m;
    if (std::regex_match(line, m, kApplied)) {
      const long minutes = std::stol(m[3]);
      ledger.applied[m[1]] += m[2] == "Deposited" ? minutes : -minutes;
      ++ledger.vedira_lines;
    } else if (!line.empty()) {
      ledger.problems.push_back(std::string("a VEDIRA log line not expected: ") + line);
    }
  }
}

}  // namespace horasafe::stress
