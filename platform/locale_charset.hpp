// The character set of the sysop's terminal, from the locale the program is
// started in. Decided once at start-up and handed to the writers of the
// local screen and of standard error.
#pragma once

#include "util/cp437.hpp"

namespace horasafe {

// The character set of the locale named by the values of LC_ALL, LC_CTYPE
// and LANG (null when not set), as setlocale(LC_CTYPE, "") would take it:
// the first of them that is set and not empty names the locale, none the
// "C" locale. A locale whose character set (CODESET) is UTF-8 gives Utf8;
// any other, and a locale that is not installed (setlocale would stay in
// "C"), gives Cp437: the bytes go as they are. The program's own locale is
// left alone.
ScreenCharset CharsetOfLocale(const char* lc_all, const char* lc_ctype, const char* lang);

// The same for the program's environment.
ScreenCharset CharsetOfEnvironment();

}  // namespace horasafe
