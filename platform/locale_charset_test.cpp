#include "platform/locale_charset.hpp"

#include <gtest/gtest.h>

namespace horasafe {
namespace {

TEST(CharsetOfLocale, TheFirstVariableSetNamesTheLocale) {
  constexpr ScreenCharset kUtf8 = ScreenCharset::Utf8;
  constexpr ScreenCharset kBytes = ScreenCharset::Cp437;
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    ScreenCharset charset;
  } cases[] = {
      {nullptr, nullptr, nullptr, kBytes},  // nothing set: the C locale
      {nullptr, nullptr, "C.UTF-8", kUtf8},
      {nullptr, nullptr, "C.utf8", kUtf8},  // the character set's name in any spelling
      {nullptr, nullptr, "C", kBytes},
      {nullptr, nullptr, "POSIX", kBytes},
      {nullptr, nullptr, "", kBytes},
      {nullptr, "C.UTF-8", "C", kUtf8},  // LC_CTYPE before LANG
      {nullptr, "C", "C.UTF-8", kBytes},
      {nullptr, "", "C.UTF-8", kUtf8},      // an empty one counts as not set
      {"C", "C.UTF-8", "C.UTF-8", kBytes},  // LC_ALL before both
      {"C.UTF-8", "C", "C", kUtf8},
      {"", "", "C.UTF-8", kUtf8},
      {"POSIX", nullptr, "C.UTF-8", kBytes},
      // A locale that is not installed leaves the C locale, as setlocale does.
      {nullptr, nullptr, "xx_NOWHERE.UTF-8", kBytes},
      {nullptr, nullptr, "UTF-8", kBytes},  // no locale is named so
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharsetOfLocale(c.lc_all, c.lc_ctype, c.lang), c.charset)
        << (c.lc_all ? c.lc_all : "(unset)") << " / " << (c.lc_ctype ? c.lc_ctype : "(unset)") << " / "
        << (c.lang ? c.lang : "(unset)");
  }
}

}  // namespace
}  // namespace horasafe
