/*
 * Builds a user file and a matching bank file in memory from one seeded generator, and writes byte
 * buffers to disk. A bank account holds only a name, so both files take their texts from
 * CallerName and CallerAlias by record number, and `holders` keeps the number itself. Users are
 * filled before accounts from the same generator, so adding, dropping or moving a draw changes the
 * bytes that follow.
 */
#include "bench/zivara_data.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "platform/file_handle.hpp"
#include "util/little_endian.hpp"

namespace horasafe::bench {

namespace {

// Keeps the number whole, so no two records share a name: 10 gives Peter Caller0000010.
std::string CallerName(std::size_t n) {
  static const char* const kFirst[] = {"John", "Mary", "Peter", "Anna", "Karl", "Eva", "Otto", "Ute"};
  char text[48];
  std::snprintf(text, sizeof text, "%s Caller%07zu", kFirst[n % 8], n);
  return text;
}

std::string CallerAlias(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "Handle%06zu", n % 1000000);
  return text;
}

}  // namespace

ZivaraData MakeZivaraData(std::size_t users, std::size_t transactions, std::size_t record_size, std::uint32_t seed) {
  // The size goes into one byte of each record as a count of 20-byte units: 5100 gives 255, the
  // most it holds.
  if (record_size < kUserRecordBaseSize || record_size > kUserRecordMaxSize || record_size % 20 != 0) {
    throw std::invalid_argument("record size must be a multiple of 20 from 180 to 5100");
  }
  std::mt19937 random(seed);
  ZivaraData data;
  data.user_file.assign(users * record_size, 0);
  for (std::size_t n = 0; n < users; ++n) {
    std::uint8_t* record = &data.user_file[n * record_size];
    // Bytes the program does not know about carry something, to see them kept.
    for (std::size_t i = 0; i < record_size; ++i) record[i] = static_cast<std::uint8_t>(random());
    // The known fields must follow the random fill, which would overwrite them.
    WriteFixedText(record + UserRecord::kUserNameOffset, kUserNameWidth, n == 0 ? "Sysop" : CallerName(n));
    WriteFixedText(record + UserRecord::kUserAliasOffset, kUserAliasWidth, n % 4 == 0 ? CallerAlias(n) : "");
    record[UserRecord::kRecordSizeUnitsOffset] = static_cast<std::uint8_t>(record_size / 20);
    WriteI16(record + UserRecord::kTimeOnTodayOffset, static_cast<std::int16_t>(random() % 120));
  }
  if (users > 0 && record_size == kUserRecordBaseSize) data.user_file[UserRecord::kRecordSizeUnitsOffset] = 0;

  data.bank_file.assign((transactions + 1) * kBankRecordSize, 0);
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  std::copy(header.data(), header.data() + kBankRecordSize, data.bank_file.begin());
  // Starts at 1, so the sysop's record 0 is not drawn; the upper bound may not fall below the
  // lower.
  std::uniform_int_distribution<std::size_t> holder(1, users > 1 ? users - 1 : 1);
  for (std::size_t a = 1; a <= transactions; ++a) {
    BankRecord account;
    const std::size_t n = holder(random);
    if (a % 50 == 0) {
      account.SetName("Gone Caller" + std::to_string(a));  // not in the user file
      data.holders.push_back(-1);
    } else {
      // Must follow the same n % 4 rule as the user file: 8 is found by Handle000008, 9 by Mary
      // Caller0000009.
      account.SetName(n % 4 == 0 ? CallerAlias(n) : CallerName(n));
      data.holders.push_back(static_cast<std::int64_t>(n));
    }
    account.SetLastVisit("05 Mar 93 14:07:09");
    account.SetBalance(static_cast<std::int16_t>(random() % 200));
    // 1 to 60, never 0, so either sign gives a non-zero net.
    const int minutes = static_cast<int>(random() % 60) + 1;
    account.SetTodayNet(static_cast<std::int16_t>(random() % 2 == 0 ? minutes : -minutes));
    account.SetPrivLevel(2);
    std::copy(account.data(), account.data() + kBankRecordSize,
              data.bank_file.begin() + static_cast<std::ptrdiff_t>(a * kBankRecordSize));
  }
  return data;
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool settle) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (settle ? 0 : O_TRUNC), 0644));
  if (!fd) throw std::runtime_error("cannot create " + path);
  if (!WriteAtPosition(fd.get(), bytes.data(), bytes.size(), 0)) throw std::runtime_error("cannot write " + path);
  // Without O_TRUNC a longer old file would keep its tail, so the length is cut after the write.
  if (settle && (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd.get()) != 0)) {
    throw std::runtime_error("cannot settle " + path);
  }
  if (!fd.Close()) throw std::runtime_error("cannot close " + path);
}

}  // namespace horasafe::bench
