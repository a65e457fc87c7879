/*
 * Compares the converter's output byte for byte with AVATAR codes: a table of hand-written texts
 * fixes the literal bytes, then a loop checks all 256 attributes against the colour helpers.
 */
#include "terminal/avatar.hpp"

#include <gtest/gtest.h>

#include "util/colour.hpp"

namespace horasafe {
namespace {

TEST(AnsiToAvatar, ColourSequencesBecomeAttributeCodes) {
  const struct {
    const char* name;
    std::string text;
    // Black on black puts a 0x00 byte into the expected code, so that literal needs its length:
    // without it the string would end after two bytes.
    std::string line;
  } cases[] = {
      {"bright white", "\x1b[0;1;37;40mHello", "\x16\x01\x0FHello"},
      {"blinking bright magenta (Colour2)", "\x1b[5;1;35;40m", std::string("\x16\x01\x0D\x16\x02", 5)},
      {"blinking grey: steady sequence and ESC[5m", "\x1b[0;0;37;40m\x1b[5m", std::string("\x16\x01\x07\x16\x02", 5)},
      {"yellow on blue", "\x1b[0;1;33;44m", "\x16\x01\x1E"},
      {"black on black", "\x1b[0;0;30;40mx", std::string("\x16\x01\x00x", 4)},
      {"every occurrence, between texts",
       " \x1b[0;1;33;40m D\x1b[0;0;36;40m)eposit,\x1b[0;1;33;40m Q\x1b[0;0;36;40m)uit ",
       " \x16\x01\x0E D\x16\x01\x03)eposit,\x16\x01\x0E Q\x16\x01\x03)uit "},
      {"a sequence that already blinks, followed by ESC[5m", "\x1b[5;1;35;40m\x1b[5mX",
       std::string("\x16\x01\x0D\x16\x02X", 6)},
      {"a user's own sequence is sent as it is", "\x1b[1;33mGold", "\x1b[1;33mGold"},
      {"other forms next to a converted one", "\x1b[2J\x1b[0;1;37;40m\x1b[0;37m", "\x1b[2J\x16\x01\x0F\x1b[0;37m"},
      {"an unfinished sequence", "\x1b[0;1;37;40", "\x1b[0;1;37;40"},
      {"plain text (MONO)", " Deposit how many ? \n\r", " Deposit how many ? \n\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiToAvatar(c.text), c.line) << c.name;
}

// Attribute 0x87 is skipped by the converter's own loop; its text matches at the steady 0x07, and
// the ESC[5m behind it sets the blink bit again.
TEST(AnsiToAvatar, EveryAttributeSequenceGivesItsAvatarCode) {
  for (int a = 0; a <= 255; ++a) {
    const auto attribute = static_cast<std::uint8_t>(a);
    EXPECT_EQ(AnsiToAvatar(AttributeToAnsi(attribute)), AttributeToAvatar(attribute)) << a;
  }
}

}  // namespace
}  // namespace horasafe
