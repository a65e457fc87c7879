/*
 * Works on texts and numbers without shared state: a text comes in as a view, and the answer goes
 * out as a new string, a number or characters in the caller's buffer. Letters and digits are told
 * by comparing codes, so bytes from 128 up pass unchanged. The parsers move an index through the
 * view and give an empty optional unless it reaches the end.
 */
#include "util/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace horasafe {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

namespace {

// The ranges are the printable ASCII characters that are neither letter nor digit. Read as
// unsigned, a CP437 letter is 128 or more and falls outside them, so it carries a word on.
bool IsWordSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (code >= 32 && code <= 47) || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) ||
         (code >= 123 && code <= 126);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

// Whether none of the eight characters is a control character. Taking 32
// from every byte turns on the top bit of a byte below 32 (one whose top bit
// was off), and of none when there is no such byte; the bytes of 127 are
// those that exclusive or with 127 makes 0, found the same way by taking 1.
bool NoControlCharacter(const char* eight) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, eight, 8);
  const std::uint64_t del = word ^ (127 * kOnes);
  // A borrow can only start at a byte that is itself a hit, so it may mark a wrong neighbour but
  // never makes a hit of a word without one. The ~word leaves out bytes from 128 up, whose top bit
  // is on anyway.
  return ((((word - 32 * kOnes) & ~word) | ((del - kOnes) & ~del)) & kTops) == 0;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

char LowerCaseChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ProperCase(std::string_view text) {
  std::string out(text);
  bool word_start = true;
  for (char& c : out) {
    c = word_start ? UpperChar(c) : LowerCaseChar(c);
    word_start = IsWordSeparator(c);
  }
  return out;
}

SplitResult Split(std::string_view text, std::string_view separator) {
  SplitResult result;
  // An empty separator would be found at position 0, so it is turned away here and found stays
  // false.
  if (text.empty() || separator.empty()) return result;
  const auto p = text.find(separator);
  if (p == std::string_view::npos) return result;
  result.before = std::string(text.substr(0, p));
  result.after = std::string(text.substr(p + separator.size()));
  result.found = true;
  return result;
}

std::string Printable(std::string_view text) {
  std::string shown(text.size(), ' ');
  CopyPrintable(text, shown.data());
  return shown;
}

char* CopyPrintable(std::string_view text, char* out) {
  // Eight characters at a time, the last eight where the text ends inside
  // them, while none is a control character.
  const char* in = text.data();
  std::size_t done = 0;
  if (text.size() >= 8) {
    for (; done + 8 <= text.size() && NoControlCharacter(in + done); done += 8) std::memcpy(out + done, in + done, 8);
    // With 20 characters the loop does 0 to 15 and this copies 12 to 19; the four copied twice are
    // known to hold no control character. If the loop stopped early with eight or more left, the
    // rest goes one by one below.
    if (done < text.size() && done + 8 > text.size() && NoControlCharacter(in + text.size() - 8)) {
      std::memcpy(out + text.size() - 8, in + text.size() - 8, 8);
      done = text.size();
    }
  }
  for (; done < text.size(); ++done) {
    const auto code = static_cast<unsigned char>(in[done]);
    out[done] = code < 32 || code == 127 ? '?' : in[done];
  }
  return out + text.size();
}

std::string Cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

std::string From(std::string_view text, std::size_t from) {
  return from >= text.size() ? std::string() : std::string(text.substr(from));
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string PadLeft(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    // Checked before multiplying, so nothing overflows: the largest value let through,
    // 922337203685477579, gives at most 9223372036854775799 with one more digit.
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Checks the form before calling strtod, which by itself would also take "inf", "nan" and
// hexadecimal. Digits on both sides of the point are counted together, so ".5" and "5." pass and
// "." fails.
std::optional<double> ParseReal(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const std::string number(text.substr(start));
  return std::strtod(number.c_str(), nullptr);
}

std::string Decimal(std::int64_t value) { return std::to_string(value); }

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The low 16 bits are kept and read as signed: 40000 becomes 40000 - 65536 = -25536.
std::int16_t ToInt16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::int16_t Clamp16(std::int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<std::int16_t>(value);
}

// Added in 64 bits, since b may be anywhere in the 32-bit range and the sum must not overflow
// before it is clamped.
std::int16_t SaturatingAdd16(std::int16_t a, std::int32_t b) { return Clamp16(static_cast<std::int64_t>(a) + b); }

}  // namespace horasafe
