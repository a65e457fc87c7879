// Test helpers: user and bank records built byte by byte at the host's and
// the bank's offsets, and an in-process VEDIRA run with a fixed clock.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"
#include "util/little_endian.hpp"
#include "util/program_exit.hpp"
#include "zivara/output_sink.hpp"
#include "zivara/zivara_run.hpp"

namespace horasafe::zivara::testing {

using Bytes = std::vector<std::uint8_t>;

inline void PutText(Bytes& b, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}
inline void PutI16(Bytes& b, std::size_t at, int v) { WriteI16(&b[at], static_cast<std::int16_t>(v)); }
// The signed 16-bit field at an offset of a file's bytes.
using horasafe::testing::I16At;

// A user record by its fields; a test that gives the size byte or the size
// names them (designated initializers), as they are numbers beside the time.
struct User {
  std::string name{};
  std::string alias{};
  int time_on = 0;
  int size_units = 0;      // byte 161
  std::size_t size = 180;  // bytes in the file
  // The host's packed date of the last call at 192, in a record that long
  // (0: no date).
  std::uint16_t last_call = 0;
};

// A user record whose bytes the program does not know hold a pattern, so
// that a rewrite that changes them shows.
inline Bytes UserBytes(const User& u) {
  // The name and alias fields end at byte 93; no record the host writes is
  // shorter, and a test that asks for one is told so instead of writing past
  // the end.
  if (u.size < 93) throw std::invalid_argument("UserBytes: a user record holds at least 93 bytes");
  Bytes b(u.size);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA0 + i % 37);
  for (std::size_t i = 0; i < 36; ++i) b[i] = 0;
  for (std::size_t i = 72; i < 93; ++i) b[i] = 0;
  PutText(b, 0, u.name);
  PutText(b, 72, u.alias);
  if (b.size() > 161) b[161] = static_cast<std::uint8_t>(u.size_units);
  if (b.size() > 163) PutI16(b, 162, u.time_on);
  if (b.size() > 193) WriteU16(&b[192], u.last_call);
  return b;
}

inline constexpr const char* kLastVisit = "05 Mar 93 14:07:09";

struct Account {
  Account(std::string name_, int balance_ = 0, int today_net_ = 0, std::string last_visit_ = kLastVisit)
      : name(std::move(name_)), balance(balance_), today_net(today_net_), last_visit(std::move(last_visit_)) {}
  std::string name;
  int balance;
  int today_net;
  std::string last_visit;  // at most 18 characters
};

inline Bytes BankBytes(const Account& a) {
  Bytes b(64, 0);
  PutText(b, 0, a.name);
  PutText(b, 36, a.last_visit);
  PutI16(b, 55, a.balance);
  PutI16(b, 57, a.today_net);
  b[59] = 0x47;  // LastKind 1, 7 minutes transferred
  PutI16(b, 60, 2);
  b[62] = 1;
  return b;
}

inline std::string Join(const std::vector<Bytes>& records) {
  std::string s;
  for (const Bytes& r : records) s.append(r.begin(), r.end());
  return s;
}

// A bank data file: the header record, then the accounts.
inline std::string BankFile(const std::vector<Account>& accounts) {
  std::vector<Bytes> records = {BankBytes({"HoraSafe v2.14", 3, 0})};
  for (const Account& a : accounts) records.push_back(BankBytes(a));
  return Join(records);
}

inline std::string UserFile(const std::vector<User>& users) {
  std::vector<Bytes> records;
  records.reserve(users.size());
  for (const User& u : users) records.push_back(UserBytes(u));
  return Join(records);
}

// 5 March, 09:07:03: every stamp reads "05 Mar 09:07:03".
inline LocalTime TestTime() { return LocalTime{1993, 3, 5, 9, 7, 3}; }
inline constexpr const char* kStamp = "05 Mar 09:07:03";

struct RunResult {
  int code = 0;
  std::string screen;
  std::string errors;
};

// The exit code a step of the run ends with; a step that does not end the
// run fails the test.
inline int ExitCodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProgramExit& e) {
    return e.code();
  }
  ADD_FAILURE() << "the run did not end";
  return -1;
}

inline RunResult RunInProcess(const std::vector<std::string>& args,
                              std::chrono::milliseconds bank_lock_wait = kBankLockWait) {
  horasafe::testing::FakeClock clock(TestTime());
  StringSink out;
  StringSink errors;
  RunResult r;
  r.code = RunZivara(args, clock, out, errors, bank_lock_wait);
  r.screen = out.text;
  r.errors = errors.text;
  return r;
}

}  // namespace horasafe::zivara::testing
