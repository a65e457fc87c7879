// Text helpers on the length-counted texts of the system (at most 255 characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace horasafe {

inline constexpr std::size_t kMaxText = 255;

// A to Z from a to z; every other character unchanged.
std::string UpperCase(std::string_view text);
char UpperChar(char c);
char LowerCaseChar(char c);
// First character of each word upper-cased, the rest lower-cased; words start
// after a blank or a printable punctuation character.
std::string ProperCase(std::string_view text);

struct SplitResult {
  std::string before;
  std::string after;
  bool found = false;
};
// The parts before and after the first occurrence of the separator.
SplitResult Split(std::string_view text, std::string_view separator);

// A text that came from a file, a caller or the command line as a screen, a
// log or a report shows it: every control character (codes 0 to 31 and 127)
// as '?', one for one, so that no name or typed text can move the cursor,
// ring, recolour or re-title a terminal, and every column stays where it
// is. Codes 128 to 255 (the CP437 letters of names) are left as they are.
std::string Printable(std::string_view text);
// The same text written over the characters from `out` on, as many as the
// text has, for a screen built in one piece; the end of what it wrote.
char* CopyPrintable(std::string_view text, char* out);

// The text cut to at most n characters.
std::string Cut(std::string_view text, std::size_t n);
// Characters from position `from` (0-based) to the end; empty when beyond.
std::string From(std::string_view text, std::size_t from);
// The text padded with blanks on the right (never cut) / on the left.
std::string PadRight(std::string_view text, std::size_t width);
std::string PadLeft(std::string_view text, std::size_t width);

// A whole number as a program of the system reads it: leading blanks skipped,
// one sign allowed, then nothing but digits. Anything else fails.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// A real number: leading blanks, a sign, digits with an optional fraction and
// exponent, nothing after.
std::optional<double> ParseReal(std::string_view text);

// Plain decimal, minus sign when negative.
std::string Decimal(std::int64_t value);
// A real with a fixed number of decimals.
std::string Fixed(double value, int decimals);

// Cuts a wide number to a signed 16-bit minute or count field, as storing it
// into such a field does.
std::int16_t ToInt16(std::int64_t value);
// A wide minute sum put back into a 16-bit field: it stops at the limits
// instead of wrapping into minutes of the other sign.
std::int16_t Clamp16(std::int64_t value);
// Adds two 16-bit quantities without wrapping: the sum stops at the limits.
std::int16_t SaturatingAdd16(std::int16_t a, std::int32_t b);

}  // namespace horasafe
