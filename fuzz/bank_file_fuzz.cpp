// The bank data file: the input is the whole file, opened with BankFile and
// read every way the programs read it: record by record, in blocks from
// record 1, and searched for accounts by name. Writing where a partial
// record stands must be refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/bank_file.hpp"
#include "fuzz/fuzz_support.hpp"
#include "util/date_arith.hpp"
#include "util/program_exit.hpp"

namespace {

using horasafe::BankFile;
using horasafe::BankRecord;
using horasafe::fuzzing::Require;

// The fields every reader of a record looks at.
void LookAt(const BankRecord& record) {
  (void)record.Name();
  (void)record.LastVisit();
  (void)horasafe::DateTextToDay(record.LastVisitView());
  (void)horasafe::TimeTextToSeconds(record.LastVisitView());
  (void)record.Balance();
  (void)record.TodayNet();
  (void)record.TransferredToday();
  (void)record.LastKind();
}

void Search(BankFile& bank, const std::string& name) {
  BankRecord account;
  if (bank.FindAccount(name, account)) {
    Require(account.NameEquals(name), "a found account has the name searched for");
    Require(bank.Position() >= 2, "a found account is never the header record");
  } else {
    Require(bank.Position() == bank.RecordCount(), "a search without a match stands at the end");
  }
}

void ReadAll(BankFile& bank) {
  const std::int32_t count = bank.RecordCount();
  const std::int64_t tail = bank.PartialTailBytes();
  Require(tail >= 0 && tail < 64, "a partial record is shorter than a record");
  std::vector<std::string> names;
  for (std::int32_t n = 0; n < count; ++n) {
    BankRecord record;
    bank.ReadRecord(n, record);
    LookAt(record);
    if (names.size() < 4) names.push_back(record.Name());
  }
  if (count >= 1) {
    const std::vector<BankRecord> accounts = bank.ReadRecordsFrom(1);
    Require(accounts.size() == static_cast<std::size_t>(count - 1), "block reads give every account");
    Require(bank.Position() == count, "block reads stand at the end");
  }
  names.push_back("John Smith");
  names.push_back("");
  names.push_back(std::string(36, 'A'));
  for (const std::string& name : names) Search(bank, name);
  if (tail != 0) {
    bool refused = false;
    try {
      bank.WriteRecord(count, BankRecord());
    } catch (const horasafe::ProgramExit&) {
      refused = true;
    }
    Require(refused, "no record is written over a partial record");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = horasafe::fuzzing::Scratch() / "HORASAFE.DAT";
  horasafe::fuzzing::WriteWholeFile(path, data, size);
  BankFile bank;
  Require(bank.Open(path), "the bank data file was written, so it opens");
  ReadAll(bank);
  bank.Close();
  return 0;
}
