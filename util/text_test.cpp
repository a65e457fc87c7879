/*
 * Checks the text helpers, mostly by tables whose rows pair an input with the result written out
 * by hand. A loop runs each table and puts the input or a label into the failure message, so the
 * failing row can be told. The tests share no state and can run in any order.
 */
#include "util/text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

// A digit does not end a word, so "2ND" becomes "2nd". The byte C4 is left as it is but still
// counts as the first character of its word, so the H after it is lower-cased.
TEST(ProperCase, WordsStartAfterBlanksAndPunctuation) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"JOHN o'REILLY-SMITH", "John O'Reilly-Smith"},
      {"2ND FLOOR", "2nd Floor"},
      {"NULL", "Null"},
      {"", ""},
      {"LASTUS01.BBS", "Lastus01.Bbs"},
      {"C:\\MAX\\LASTUS02.BBS", "C:\\Max\\Lastus02.Bbs"},
      {"\xC4HNLICH", "\xC4hnlich"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProperCase(c.in), c.out) << c.in;
}

TEST(UpperCase, OnlyLettersAtoZChange) {
  EXPECT_EQ(UpperCase("abc xyz 09 \xE4"), "ABC XYZ 09 \xE4");
  EXPECT_EQ(LowerCaseChar('Q'), 'q');
  // '[' is the code right after 'Z', so a range one too long would show here.
  EXPECT_EQ(LowerCaseChar('['), '[');
}

// Every control character of a name or a typed text is one '?', so no
// sequence survives and every column stays where it is; CP437 letters stay.
TEST(Printable, ControlCharactersBecomeOneQuestionMarkEach) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    // Held as std::string because one row has a NUL inside; a const char* would end the text
    // there.
    std::string in;
    std::string out;
  } cases[] = {
      {"ordinary text", "John O'Reilly-Smith", "John O'Reilly-Smith"},
      {"a colour and a clear-screen sequence", "Ann\x1b[31m\x1b[2J", "Ann?[31m?[2J"},
      {"a window title ended by BEL", "\x1b]0;owned\aBob", "?]0;owned?Bob"},
      {"NUL, TAB, CR, LF and the last control code", "a\0b\tc\rd\ne\x1f"s, "a?b?c?d?e?"},
      {"DEL", "x\x7fy", "x?y"},
      {"the AVATAR lead-in and repeat codes", "\x16\x01\x19", "???"},
      {"CP437 letters and the top of the range", "\x8e\x99\xe1\xff \x80", "\x8e\x99\xe1\xff \x80"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Printable(c.in), c.out);
  }
}

// Texts are looked at eight characters at a time: a control character in
// any place of a long text, next to any other byte, is still caught.
TEST(Printable, EveryByteInEveryPlaceOfALongText) {
  // Twenty characters are two whole blocks of eight and four left over, so the places reach both
  // the block loop and the last eight, which overlap the second block.
  for (std::size_t place = 0; place < 20; ++place) {
    for (int code = 0; code < 256; ++code) {
      std::string text(20, 'a');
      text[place] = static_cast<char>(code);
      std::string shown(20, 'a');
      shown[place] = code < 32 || code == 127 ? '?' : static_cast<char>(code);
      ASSERT_EQ(Printable(text), shown) << "code " << code << " at " << place;
    }
  }
}

// The part after is empty both when the separator ends the text and when it does not occur; found
// tells the two apart. With two blanks the second one stays in the part after.
TEST(Split, AtFirstOccurrence) {
  const struct {
    const char* text;
    const char* sep;
    const char* before;
    const char* after;
    bool found;
  } cases[] = {
      {"COLOUR1 \x1b[0;1;33;40m", " ", "COLOUR1", "\x1b[0;1;33;40m", true},
      {"ALIAS_NAME", " ", "", "", false},
      {"ABC ", " ", "ABC", "", true},
      {"", " ", "", "", false},
      {"A B C", "", "", "", false},
      {"A  B", " ", "A", " B", true},
  };
  for (const auto& c : cases) {
    const auto r = Split(c.text, c.sep);
    EXPECT_EQ(r.before, c.before) << c.text;
    EXPECT_EQ(r.after, c.after) << c.text;
    EXPECT_EQ(r.found, c.found) << c.text;
  }
}

// Blanks are skipped in front but not behind, so "7 " fails. 70000 shows that the value is not cut
// to 16 bits.
TEST(ParseInteger, BlanksThenSignThenDigitsOnly) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"10", 10},         {"0010", 10},          {"  7", 7},           {"-5", -5},           {"+3", 3},
      {"", std::nullopt}, {" ", std::nullopt},   {"7 ", std::nullopt}, {"1a", std::nullopt}, {"-", std::nullopt},
      {"70000", 70000},   {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

// The failing texts stop at different steps: "X" and the empty text have no digits, "1/4" has
// characters left over, and "1e" has an exponent without digits.
TEST(ParseReal, WholeTextMustBeANumber) {
  EXPECT_DOUBLE_EQ(*ParseReal("0.5"), 0.5);
  EXPECT_DOUBLE_EQ(*ParseReal("1"), 1.0);
  EXPECT_DOUBLE_EQ(*ParseReal("-2.25"), -2.25);
  EXPECT_DOUBLE_EQ(*ParseReal("1E2"), 100.0);
  EXPECT_FALSE(ParseReal("1/4"));
  EXPECT_FALSE(ParseReal("X"));
  EXPECT_FALSE(ParseReal(""));
  EXPECT_FALSE(ParseReal("1e"));
}

TEST(Int16Fields, CutAndSaturate) {
  // 70000 - 65536 = 4464, the low 16 bits.
  EXPECT_EQ(ToInt16(70000), 4464);
  EXPECT_EQ(ToInt16(-1), -1);
  EXPECT_EQ(SaturatingAdd16(32000, 1000), 32767);
  EXPECT_EQ(SaturatingAdd16(-32000, -1000), -32768);
  EXPECT_EQ(SaturatingAdd16(10, -30), -20);
}

}  // namespace
}  // namespace horasafe
