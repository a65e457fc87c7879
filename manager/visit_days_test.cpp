#include "manager/visit_days.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/date_arith.hpp"

namespace horasafe {
namespace {

using namespace std::string_literals;

// The purge decides an account's age by this day number, so it must be
// DateTextToDay's for every text a damaged or hand-edited file may hold.
// The day of the text from a fresh VisitDays and from one that has read
// other texts before, against DateTextToDay's; false (and a failure) when
// either differs.
bool SameDay(VisitDays& used, const std::string& text) {
  const std::int64_t want = DateTextToDay(text);
  const std::int64_t fresh = VisitDays().DayOf(text);
  const std::int64_t after_others = used.DayOf(text);
  if (fresh == want && after_others == want) return true;
  ADD_FAILURE() << "\"" << text << "\": " << fresh << " and " << after_others << " instead of " << want;
  return false;
}

TEST(VisitDays, GiveDateTextToDaysDayForOddTexts) {
  VisitDays days;
  const std::vector<std::string> texts = {
      "05 Mar 93 14:07:09", "01 Jan 00 00:00:00", "31 Dec 99 23:59:59", "31 Dec 79", "01 Jan 80",
      // months: near misses, other letters, too long, bytes above 127
      "05 Jum 93", "05 Jux 93", "05 Maz 93", "05 Apx 93", "05 Auh 93", "05 Janu 93", "05 Ja 93", "05 M\xe1r 93",
      "05 \xc1pr 93", "05 Ma\0 93"s, "05 mAY 93", "05 sEp 93", "05 ___ 93", "05 123 93",
      // days: none, out of range, signs, blanks, one digit
      "00 Mar 93", "32 Mar 93", "99 Mar 93", "-1 Mar 93", "+5 Mar 93", " 5 Mar 93", "5  Mar 93", "ab Mar 93",
      "   Mar 93", "+  Mar 93", "-  Mar 93", "++ Mar 93", "-0 Mar 93", "+0 Mar 93", "09 Mar 93", "31 Apr 93",
      "\t5 Mar 93", "5 Mar 93",
      "\0"
      "5 Mar 93"s,
      // years: no number, signs, blanks, the turn of the century
      "05 Mar xx", "05 Mar  9", "05 Mar +9", "05 Mar -9", "05 Mar 9 ", "05 Mar 80", "05 Mar 79", "05 Mar 00",
      "05 Mar 99", "05 Mar - ", "05 Mar  +", "05 Mar 9", "05 Mar ",
      // other shapes
      "05-Mar-93", "05/mar/93", "05Mar93", "                  ", "", "29 Feb 00", "29 Feb 93"};
  for (const std::string& text : texts) SameDay(days, text);
  const std::string full = "05 Mar 93 14:07:09";
  for (std::size_t n = 0; n <= full.size(); ++n) SameDay(days, full.substr(0, n));
}

TEST(VisitDays, GiveDateTextToDaysDayForEveryCharacterInEveryPlace) {
  VisitDays days;
  const auto same = [&days](const std::string& text) { return SameDay(days, text); };
  // Any byte in any one place of a few dates.
  for (const std::string base : {"05 Mar 93 14:07:09", "31 dec 79", "01 JAN 80"}) {
    for (std::size_t place = 0; place < 10; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text = base;
        text[place] = static_cast<char>(byte);
        if (!same(text)) return;
      }
    }
  }
  // Any two bytes as the day and as the year.
  for (const std::size_t place : {0, 7}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        std::string text = "05 Mar 93";
        text[place] = static_cast<char>(first);
        text[place + 1] = static_cast<char>(second);
        if (!same(text)) return;
      }
    }
  }
  // Any three letters, and a few other characters, as the month.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz @[`{";
  for (const char a : letters) {
    for (const char b : letters) {
      for (const char c : letters) {
        if (!same("12 "s + a + b + c + " 04")) return;
      }
    }
  }
}

TEST(VisitDays, RemembersADateOnlyForTheSameNineCharacters) {
  VisitDays days;
  const std::vector<std::string> texts = {
      "05 Mar 93 14:07:09", "05 Mar 93 23:59:59", "05 Mar 93", "05 Mar 9", "05 Mar 93", "05 Mar 94 14:07:09",
      "06 Mar 94 14:07:09", "06 Mar 94x",         "no date",   "no date",  "",          "",
      "05 Mar 9",           "05 mar 93",          "05 Mar 93", "05 Mar 93"};
  for (const std::string& text : texts) EXPECT_EQ(days.DayOf(text), DateTextToDay(text)) << "\"" << text << "\"";
}

}  // namespace
}  // namespace horasafe
