// The files the door benchmarks hand the door: the host's record of a
// caller, a bank data file whose callers' accounts stand last (so that the
// account search reads all of it), and a scratch folder to keep them in.
// Every file is read and written through descriptors that are closed on
// exec, so that no door started meanwhile from another thread inherits one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/bank_record.hpp"

namespace horasafe::bench {

// What each door benchmark is told: the door to measure and the floor
// program beside it, how many searches of the bank file the floor makes in
// a call (one a pass, as the door does, or 1 for the whole call), the sizes
// of the bank file, the rounds and the minutes each call deposits.
struct DoorBenchOptions {
  std::string door;
  std::string floor;
  std::size_t floor_searches = 2;
  std::vector<std::size_t> sizes;
  std::size_t rounds = 0;
  std::int16_t minutes = 0;
};

// A benchmark's own defaults for the rounds and the minutes, and the
// caller's time remaining that bounds the deposit, by name.
struct DoorBenchDefaults {
  std::size_t rounds = 0;
  std::size_t minutes = 0;
  std::int16_t time_remaining = 0;
};

// Takes --door, --floor, --floor-searches, --accounts, --rounds and
// --minutes out of the arguments; the defaults are the built door and floor,
// 100000 and 1000000 accounts and the rounds and minutes given. A deposit
// above the caller's time remaining is refused (std::invalid_argument).
DoorBenchOptions TakeDoorBenchOptions(int& argc, char** argv, const DoorBenchDefaults& defaults);

// A folder under TMPDIR (or /tmp), removed with everything in it at the end;
// set TMPDIR to measure on another file system.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string operator/(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

// The host's 180-byte record of a caller in the last-user file: privilege
// NORMAL, `time_remaining` minutes left, 15 online today, a local call, 24
// lines, no colour; hot keys or the menu choice confirmed with Enter.
std::vector<std::uint8_t> CallerRecord(const std::string& name, std::int16_t time_remaining, bool hot_keys);

// The header record and `accounts` accounts (at least as many as there are
// callers), each last seen at `last_visit`, with a small balance; the
// callers' accounts are the last ones, in the order given.
std::vector<std::uint8_t> BankWithCallersLast(std::size_t accounts, const std::vector<std::string>& callers,
                                              const std::string& last_visit);

// The record number of caller k's account in such a file.
inline std::size_t CallerAccountNumber(std::size_t accounts, std::size_t callers, std::size_t k) {
  return accounts - callers + 1 + k;
}

// Record n of the file's bytes.
BankRecord RecordAt(const std::vector<std::uint8_t>& file, std::size_t n);

// "21 Dec 26 00:00:00" for today: an account last seen then was seen today,
// so a call keeps the day's counters and pays no interest.
std::string TodayAtMidnight();

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// Writes the bytes at `offset` of an existing file and waits until they are
// on disk.
void WriteAt(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t offset);

}  // namespace horasafe::bench
