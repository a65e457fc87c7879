// A call from a raw TCP client such as netcat: a plain socket handed over as
// the door's line (fd:3), whose caller ends each line with LF alone. The LF
// is Enter: it confirms a menu key for a caller without hot keys and ends the
// amount, and the deposit of 10 minutes is booked as on any other line.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe::testing {
namespace {

struct RawClientCase {
  const char* name;
  bool hot_keys;
  std::vector<Answer> answers;
};
void PrintTo(const RawClientCase& c, std::ostream* os) { *os << c.name; }

class RawClientCall : public SessionCall, public ::testing::WithParamInterface<RawClientCase> {};

TEST_P(RawClientCall, LfAloneIsEnter) {
  const RawClientCase& c = GetParam();
  const std::string user = Caller().Options(c.hot_keys ? 0x01 : 0x00).str();
  dir.Write(kUserFile, user);
  const CallResult r = Run(Seat::Line, c.answers);
  const std::string seen = WithoutDates(r.caller(Seat::Line));
  EXPECT_NE(seen.find(" Deposit how many ? 10\n\n"), std::string::npos) << seen;
  ExpectFirstDepositOfTen(dir, user);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, RawClientCall,
    ::testing::Values(
        RawClientCase{"WithHotKeys", true, {{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\n"}, {"Q)uit ? ", "Q"}}},
        RawClientCase{
            "WithoutHotKeys", false, {{"Q)uit ? ", "D\n"}, {"Deposit how many ? ", "10\n"}, {"Q)uit ? ", "Q\n"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace horasafe::testing
