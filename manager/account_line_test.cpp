#include <gtest/gtest.h>

#include "manager/bank_manager.hpp"

namespace horasafe {
namespace {

BankRecord Account(const std::string& name, int balance, LastKindValue kind, bool hidden = false, bool marked = false) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit("05 Mar 93 14:07:09");
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetLastKind(kind);
  r.SetHidden(hidden ? 1 : 0);
  r.SetMarked(marked ? 1 : 0);
  return r;
}

// Short colour texts, so the line shows where each colour goes.
ScreenTexts Colours() {
  Settings s;
  s.Colour1 = "<1>";
  s.Colour2 = "<2>";
  s.Colour3 = "<3>";
  s.Colour4 = "<4>";
  s.Colour5 = "<5>";
  s.Colour6 = "<6>";
  s.Colour7 = "<7>";
  return ScreenTexts(s);
}

TEST(FormatAccountLine, ColumnsMarkersAndMarks) {
  struct Case {
    const char* what;
    BankRecord record;
    std::int32_t number;
    std::string search;
    std::string line;
  };
  const std::string visit = "05 Mar 93 14:07:09  ";
  const Case cases[] = {
      {"a deposit", Account("Ann Smith", 50, LastKindValue::KindDeposit), 1, "",
       "Account #   1.   Ann Smith                     <5>+ <7>" + visit + "   50"},
      {"the header record", Account("HoraSafe v2.14", 3, LastKindValue::KindDeposit), 0, "",
       "Account #   0.   HoraSafe v2.14                <5>  <7>" + visit + "    3"},
      {"a withdrawal, hidden", Account("Bob", -5, LastKindValue::KindWithdrawal, true), 12, "",
       "Account #  12.<5> * <7>Bob                           <3>- <7>" + visit + "   -5"},
      {"a ByteBank, marked", Account("Cy", 7, LastKindValue::KindByteBank, false, true), 3, "",
       "Account #   3.   Cy                            <6>b <7>" + visit + "    7<3> <<2>*<3>>"},
      {"a transfer, with the search text", Account("Ann Smith", 50, LastKindValue::KindTransfer), 1, "SMI",
       "Account #   1.   Ann <3>SMI<7>th                     <4>t <7>" + visit + "   50"},
      {"a long name is cut to 30", Account("Abcdefghijklmnopqrstuvwxyz0123456789", 1, LastKindValue::KindDeposit), 1,
       "", "Account #   1.   Abcdefghijklmnopqrstuvwxyz0123<5>+ <7>" + visit + "    1"},
      // The search text is looked for from the blank after the number on.
      {"a search text in the number is not shown", Account("Ann", 1, LastKindValue::KindDeposit), 1, "#",
       "Account #   1.   Ann                           <5>+ <7>" + visit + "    1"},
  };
  const ScreenTexts colours = Colours();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormatAccountLine(c.record, c.number, c.search, colours), c.line);
  }
}

// A name or a last visit from the bank data file, and the search text,
// reach the sysop's screen without control characters, each one a '?', so
// the columns stay where they are.
TEST(FormatAccountLine, ControlCharactersAreShownAsQuestionMarks) {
  struct Case {
    const char* what;
    std::string search;
    std::string line;
  };
  BankRecord record = Account("Ann\x1b[2J\x1b]0;x\x07", 50, LastKindValue::KindDeposit);
  record.SetLastVisit("05 Mar 93\r14:07:09");
  const std::string tail = "<5>+ <7>05 Mar 93?14:07:09     50";
  const Case cases[] = {
      {"no search text", "", "Account #   1.   Ann?[2J?]0;x?                 " + tail},
      {"a search text in the name", "[2J", "Account #   1.   Ann?<3>[2J<7>?]0;x?                 " + tail},
      {"a search text with a control character", "\x1b]",
       "Account #   1.   Ann?[2J<3>?]<7>0;x?                 " + tail},
  };
  const ScreenTexts colours = Colours();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormatAccountLine(record, 1, c.search, colours), c.line);
  }
}

}  // namespace
}  // namespace horasafe
