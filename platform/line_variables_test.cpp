/*
 * Runs the port search over a table of fixed entry lists, then over the real environment with one
 * variable set just for the call.
 */
#include "platform/line_variables.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(LineVariables, OnlyTheVariablesTheDoorReads) {
  // The rejected spellings include an entry with no '=' and the numbers 0 and 99999, which fall
  // outside 1 to 9999.
  const struct {
    const char* what;
    std::vector<std::string_view> environment;
    std::vector<int> ports;
  } cases[] = {
      {"none", {"HOME=/home/bbs", "PATH=/usr/bin"}, {}},
      {"one, empty too", {"HORASAFE_COM3=", "HOME=/"}, {3}},
      {"in ascending order, once each", {"HORASAFE_COM2=fd:3", "HORASAFE_COM1=stdio", "HORASAFE_COM2=x"}, {1, 2}},
      {"several digits", {"HORASAFE_COM12=/dev/ttyUSB0"}, {12}},
      {"not the door's spellings",
       {"HORASAFE_COM01=stdio", "HORASAFE_COM=stdio", "HORASAFE_COMX=stdio", "HORASAFE_COM1X=stdio", "horasafe_com1=a",
        "HORASAFE_COM1", "HORASAFE_COM0=stdio", "HORASAFE_COM99999=stdio"},
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComPortsNamedIn(c.environment), c.ports) << c.what;
  }
}

TEST(LineVariables, TheProgramsOwnEnvironment) {
  ASSERT_EQ(setenv("HORASAFE_COM7", "none", 1), 0);
  const std::vector<int> ports = ComPortsNamedInTheEnvironment();
  unsetenv("HORASAFE_COM7");
  // Only the presence of 7 is checked, because the environment the tests run in may name other
  // ports too.
  EXPECT_NE(std::find(ports.begin(), ports.end(), 7), ports.end());
}

}  // namespace
}  // namespace horasafe
