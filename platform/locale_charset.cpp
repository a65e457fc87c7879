#include "platform/locale_charset.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace horasafe {

namespace {

// A character set's name as the C library compares them: letters and digits
// only, in small letters ("UTF-8", "utf8" and "Utf_8" are one).
std::string NormalCodeset(std::string_view name) {
  std::string normal;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0) normal += static_cast<char>(std::tolower(u));
  }
  return normal;
}

bool Given(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

ScreenCharset CharsetOfLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = Given(lc_all) ? lc_all : Given(lc_ctype) ? lc_ctype : Given(lang) ? lang : "C";
  // A locale object of its own, so that the program's locale (and with it
  // every byte the programs compare or case) stays "C".
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return ScreenCharset::Cp437;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && NormalCodeset(codeset) == "utf8";
  freelocale(locale);
  return utf8 ? ScreenCharset::Utf8 : ScreenCharset::Cp437;
}

ScreenCharset CharsetOfEnvironment() {
  // Read once, at start-up, before any thread is started.
  return CharsetOfLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace horasafe
