/*
 * Checks the code page conversion step by step: single bytes to code points, whole texts to UTF-8,
 * then the choice ForScreen makes by charset.
 */
#include "util/cp437.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(Cp437CodePoint, BytesStandForTheirCharacters) {
  const struct {
    unsigned char byte;
    char32_t code;
  } cases[] = {
      {0x80, 0x00C7},  // C cedilla, the first of the upper half
      {0x9E, 0x20A7},  // peseta sign
      {0xB0, 0x2591},  // light shade
      {0xC4, 0x2500},  // light horizontal line
      {0xCD, 0x2550},  // double horizontal line
      {0xE1, 0x00DF},  // sharp s
      {0xFF, 0x00A0},  // no-break space, the last
      {0x41, 0x0041},  // ASCII stands for itself
      {0x1B, 0x001B},  // and so do the control codes
      {0x7F, 0x007F},
  };
  // The cast makes a failure show the byte as a number; streamed as unsigned char it would print
  // as a character.
  for (const auto& c : cases) EXPECT_EQ(Cp437CodePoint(c.byte), c.code) << static_cast<int>(c.byte);
}

// The lower bound A0h keeps out the control codes 80h to 9Fh, and insert reports false in second
// when a code is already in the set.
TEST(Cp437CodePoint, UpperHalfIsPrintableAndNoCharacterTwice) {
  std::set<char32_t> seen;
  // The counter is an int because an unsigned char could never pass FFh and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char32_t code = Cp437CodePoint(static_cast<unsigned char>(byte));
    EXPECT_GE(code, 0xA0U) << byte;
    EXPECT_TRUE(seen.insert(code).second) << byte;
  }
}

// Both fields are std::string so that the case with a NUL inside keeps its full length. C4h, for
// instance, is U+2500 and takes the three-byte form E2 94 80.
TEST(Cp437ToUtf8, HighBytesBecomeUtf8AndTheRestPassesUnchanged) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"v2.14\xE1", "v2.14\xC3\x9F"},
      {"\x80", "\xC3\x87"},
      {"\xFF", "\xC2\xA0"},
      {"\xC4\xC4\xB0", "\xE2\x94\x80\xE2\x94\x80\xE2\x96\x91"},
      {"plain ASCII ~", "plain ASCII ~"},
      {"\x1B[0;1;33;44mBank\x1B[5m\r\n\a\x16\x01\x0F", "\x1B[0;1;33;44mBank\x1B[5m\r\n\a\x16\x01\x0F"},
      {"\x1B[1;33m\xC9\xCD\xBB", "\x1B[1;33m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUtf8(c.in), c.out) << c.in;
}

TEST(ForScreen, OnlyUtf8Converts) {
  EXPECT_EQ(ForScreen("Gr\x81\xE1 \x1B[0m", ScreenCharset::Cp437), "Gr\x81\xE1 \x1B[0m");
  EXPECT_EQ(ForScreen("Gr\x81\xE1 \x1B[0m", ScreenCharset::Utf8), "Gr\xC3\xBC\xC3\x9F \x1B[0m");
  EXPECT_EQ(ForScreen("ascii\r\n", ScreenCharset::Utf8), "ascii\r\n");
}

}  // namespace
}  // namespace horasafe
