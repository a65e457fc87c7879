#include "bench/door_bench_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "bench/bench_options.hpp"
#include "files/user_record.hpp"
#include "platform/file_handle.hpp"
#include "platform/unique_fd.hpp"
#include "util/little_endian.hpp"

namespace horasafe::bench {

DoorBenchOptions TakeDoorBenchOptions(int& argc, char** argv, const DoorBenchDefaults& defaults) {
  DoorBenchOptions options;
  options.door = TakeProgram(argc, argv, "--door", HORASAFE_DOOR_PATH);
  options.floor = TakeProgram(argc, argv, "--floor", HORASAFE_DEPOSIT_FLOOR_PATH);
  options.floor_searches = TakeCounts(argc, argv, "--floor-searches", {2}).back();
  options.sizes = TakeSizes(argc, argv, {100000, 1000000});
  options.rounds = TakeCounts(argc, argv, "--rounds", {defaults.rounds}).back();
  const std::size_t deposit = TakeCounts(argc, argv, "--minutes", {defaults.minutes}).back();
  if (deposit > static_cast<std::size_t>(defaults.time_remaining)) {
    throw std::invalid_argument("--minutes takes at most " + std::to_string(defaults.time_remaining));
  }
  options.minutes = static_cast<std::int16_t>(deposit);
  return options;
}

namespace {

std::runtime_error Failure(const std::string& what, const std::string& path) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

void PutRecord(std::vector<std::uint8_t>& file, std::size_t n, const BankRecord& record) {
  std::memcpy(&file[n * kBankRecordSize], record.data(), kBankRecordSize);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw Failure("make a folder like", pattern);
  root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::vector<std::uint8_t> CallerRecord(const std::string& name, std::int16_t time_remaining, bool hot_keys) {
  UserRecord record;
  std::uint8_t* bytes = record.data();
  WriteFixedText(bytes + UserRecord::kUserNameOffset, kUserNameWidth, name);
  record.SetTimeRemaining(time_remaining);
  bytes[UserRecord::kUserOptionsOffset] = hot_keys ? 0x01 : 0x00;
  WriteI16(bytes + UserRecord::kPrivilegeOffset, 2);
  record.SetRecordSizeUnits(0);
  record.SetTimeOnToday(15);
  WriteU16(bytes + UserRecord::kBaudRateOffset, 0);  // local
  bytes[UserRecord::kScreenHeightOffset] = 24;
  return {bytes, bytes + kUserRecordBaseSize};
}

std::vector<std::uint8_t> BankWithCallersLast(std::size_t accounts, const std::vector<std::string>& callers,
                                              const std::string& last_visit) {
  if (accounts < callers.size()) throw std::invalid_argument("fewer accounts than callers");
  std::vector<std::uint8_t> file((accounts + 1) * kBankRecordSize);
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit(last_visit);
  header.SetBalance(5);
  PutRecord(file, 0, header);
  const std::size_t first_caller = CallerAccountNumber(accounts, callers.size(), 0);
  for (std::size_t n = 1; n <= accounts; ++n) {
    BankRecord account;
    char name[40];
    std::snprintf(name, sizeof name, "Mary Caller%07zu", n);
    account.SetName(n >= first_caller ? callers[n - first_caller] : name);
    account.SetLastVisit(last_visit);
    account.SetBalance(static_cast<std::int16_t>(n % 200 + 1));
    account.SetPrivLevel(2);
    PutRecord(file, n, account);
  }
  return file;
}

BankRecord RecordAt(const std::vector<std::uint8_t>& file, std::size_t n) {
  if ((n + 1) * kBankRecordSize > file.size()) return BankRecord();
  return BankRecord(&file[n * kBankRecordSize]);
}

std::string TodayAtMidnight() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d %b %y 00:00:00", &local);
  return text;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw Failure("open", path);
  const SysResult<std::int64_t> size = FileSize(fd.get());
  if (!size) throw Failure("learn the size of", path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  const SysResult<std::size_t> got = ReadAtPosition(fd.get(), bytes.data(), bytes.size(), 0);
  if (!got || *got != bytes.size()) throw Failure("read", path);
  return bytes;
}

void WriteAt(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) throw Failure("open", path);
  if (!WriteAtPosition(fd.get(), bytes.data(), bytes.size(), static_cast<std::int64_t>(offset)) ||
      ::fdatasync(fd.get()) != 0) {
    throw Failure("write", path);
  }
  if (!fd.Close()) throw Failure("close", path);
}

}  // namespace horasafe::bench
