// Code page 437, the character set of the system's texts: the letters of
// callers' names, the sharp s of VEDIRA's version, the line drawing of help
// files. A terminal that shows UTF-8 is shown each of its characters as the
// Unicode character it stands for.
#pragma once

#include <string>
#include <string_view>

namespace horasafe {

// How the sysop's terminal shows a byte of the system's texts: as the code
// page 437 byte it is (a DOS console, or a locale of single bytes, where the
// bytes go as they are), or as UTF-8.
enum class ScreenCharset { Cp437, Utf8 };

// The Unicode code point of a code page 437 byte. Bytes below 80h are
// ASCII and stand for themselves, the control codes among them too: they
// move the cursor, ring and start colour sequences on a terminal.
char32_t Cp437CodePoint(unsigned char byte);

// The text in UTF-8: ASCII bytes (escape sequences and control codes
// included) unchanged, each byte from 80h to FFh as its character.
std::string Cp437ToUtf8(std::string_view text);

// The text as a screen of the character set is to be given it: unchanged
// for code page 437, in UTF-8 for UTF-8.
std::string ForScreen(std::string_view text, ScreenCharset charset);

}  // namespace horasafe
