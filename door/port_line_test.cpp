#include "door/port_line.hpp"

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(PortLine, APortWithoutItsVariableWhileAnotherHasOne) {
  const struct {
    const char* what;
    int port;
    const char* option;
    std::vector<int> named;
    const char* report;  // nothing wrong when null
    const char* logged;
  } cases[] = {
      {"/P2 on a board that names COM1",
       2,
       "/P2",
       {1},
       "/P2 names COM2, but HORASAFE_COM2 is not set (HORASAFE_COM1 is): set HORASAFE_COM2 or use /P1",
       "BNK  No line for COM2: HORASAFE_COM2 is not set (HORASAFE_COM1 is)."},
      {"the option as typed, from the configuration's port",
       3,
       "-p3x",
       {1, 2, 4},
       "-p3x names COM3, but HORASAFE_COM3 is not set (HORASAFE_COM1, HORASAFE_COM2 and HORASAFE_COM4 are): set "
       "HORASAFE_COM3 or use /P1",
       "BNK  No line for COM3: HORASAFE_COM3 is not set (HORASAFE_COM1, HORASAFE_COM2 and HORASAFE_COM4 are)."},
      {"no /P option",
       1,
       "",
       {2},
       "the caller's port is COM1 (no /P option), but HORASAFE_COM1 is not set (HORASAFE_COM2 is): set HORASAFE_COM1 "
       "or use /P2",
       "BNK  No line for COM1: HORASAFE_COM1 is not set (HORASAFE_COM2 is)."},
      {"a port /P cannot name",
       1,
       "",
       {12},
       "the caller's port is COM1 (no /P option), but HORASAFE_COM1 is not set (HORASAFE_COM12 is): set "
       "HORASAFE_COM1 or use PORT 12 in the configuration",
       "BNK  No line for COM1: HORASAFE_COM1 is not set (HORASAFE_COM12 is)."},
      {"the port has its variable", 2, "/P2", {1, 2}, nullptr, nullptr},
      {"a board that names no line keeps the serial devices", 2, "/P2", {}, nullptr, nullptr},
      {"no port at all", 0, "/P0", {1}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto missing = FindMissingLineVariable(c.port, c.option, c.named);
    ASSERT_EQ(missing.has_value(), c.report != nullptr);
    if (!missing) continue;
    EXPECT_EQ(missing->report, c.report);
    EXPECT_EQ(missing->logged, c.logged);
  }
}

TEST(PortLine, TheLastPortOptionWithADigit) {
  EXPECT_EQ(PortOption({"/P2", "/L", "-p3"}), "-p3");
  EXPECT_EQ(PortOption({"/P2", "/PX"}), "/P2");
  EXPECT_EQ(PortOption({"/NL", "/P", "/E"}), "");
}

}  // namespace
}  // namespace horasafe
