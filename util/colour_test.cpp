/*
 * Exact byte sequences pin down both encoders at the edges of the bright and blink ranges.
 */
#include "util/colour.hpp"

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(AttributeToAnsi, Examples) {
  const struct {
    int attribute;
    const char* ansi;
  } cases[] = {
      {7, "\x1b[0;0;37;40m"},   {15, "\x1b[0;1;37;40m"}, {30, "\x1b[0;1;33;44m"},  {135, "\x1b[0;0;37;40m\x1b[5m"},
      {141, "\x1b[5;1;35;40m"}, {0, "\x1b[0;0;30;40m"},  {255, "\x1b[5;1;37;47m"},
  };
  // The table holds ints, so that a failure prints the attribute as a number, not a character.
  for (const auto& c : cases) EXPECT_EQ(AttributeToAnsi(static_cast<std::uint8_t>(c.attribute)), c.ansi) << c.attribute;
}

TEST(AttributeToAvatar, BlinkAddsBlinkOn) {
  EXPECT_EQ(AttributeToAvatar(15), std::string("\x16\x01\x0F", 3));
  EXPECT_EQ(AttributeToAvatar(141), std::string("\x16\x01\x0D\x16\x02", 5));
  // The length 3 keeps the final NUL in the expected text.
  EXPECT_EQ(AttributeToAvatar(0), std::string("\x16\x01\x00", 3));
}

}  // namespace
}  // namespace horasafe
