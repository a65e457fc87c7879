// Made-up user and bank files for measuring VEDIRA: a user file of a chosen
// number of callers and a bank data file whose accounts all carry a
// transaction of the day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace horasafe::bench {

struct ZivaraData {
  std::vector<std::uint8_t> user_file;
  std::vector<std::uint8_t> bank_file;
  // For each account (record 1 on), the number of its holder's user record,
  // or -1 when the holder is not in the user file.
  std::vector<std::int64_t> holders;
};

// `users` user records of `record_size` bytes (the sysop's first), and a bank
// file of a header record and `transactions` accounts, each with a non-zero
// TodayNet: most holders found by name, some by alias, a few not at all. The
// same arguments always give the same bytes.
ZivaraData MakeZivaraData(std::size_t users, std::size_t transactions, std::size_t record_size = 180,
                          std::uint32_t seed = 1993);

// Writes the bytes as the whole file; with `settle`, over the file as it is
// (no truncation) and waits until they are on disk, so a run that follows
// finds the file as a host would leave it: in the cache, nothing pending.
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool settle = false);

}  // namespace horasafe::bench
