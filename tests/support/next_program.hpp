// The next program to lock the bank data file, as the tests of a program
// killed in the middle of a step play it: taking the exclusive lock settles
// what the killed one left in the journal.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "files/bank_file.hpp"

namespace horasafe::testing {

// Opens the bank data file, takes the lock and lets it go again.
inline void LockAsTheNextProgram(const std::string& bank_path, LockKind kind = LockKind::Exclusive) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(bank_path)) << bank_path;
  const BankLock lock = bank.Lock(kind);
}

}  // namespace horasafe::testing
