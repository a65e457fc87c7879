// The browser's one-line summary of an account.
#include "manager/bank_manager.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr char kPlaceholder[] = "\x7f\x7f";  // where the activity marker goes

std::string ActivityMarker(const BankRecord& record, std::int32_t number, const ScreenTexts& c) {
  switch (record.LastKind()) {
    case LastKindValue::KindDeposit: return c.Colour(5) + (number == 0 ? "  " : "+ ");
    case LastKindValue::KindWithdrawal: return c.Colour(3) + "- ";
    case LastKindValue::KindByteBank: return c.Colour(6) + "b ";
    case LastKindValue::KindTransfer: return c.Colour(4) + "t ";
  }
  return "  ";
}

}  // namespace

// The name, the last visit and the search text are shown as Printable shows
// them, one character for one, so that every column stays where it is.
std::string FormatAccountLine(const BankRecord& record, std::int32_t number, std::string_view search_text,
                              const ScreenTexts& c) {
  std::string line = "Account #" + PadLeft(Decimal(number), 4) + ".   " +
                     PadRight(Cut(Printable(record.Name()), 30), 30) + kPlaceholder + Printable(record.LastVisit()) +
                     "  " + PadLeft(Decimal(record.Balance()), 5);
  if (!search_text.empty()) {
    const std::string shown_search = Printable(search_text);
    const std::size_t at = UpperCase(line).find(shown_search, 14);
    if (at != std::string::npos) {
      line = line.substr(0, at) + c.Colour(3) + shown_search + c.Colour(7) + line.substr(at + shown_search.size());
    }
  }
  // The marker stands after the name; a coloured search text before it only
  // moves it further on.
  const std::size_t marker = line.find(kPlaceholder, 47);
  line.replace(marker, 2, ActivityMarker(record, number, c) + c.Colour(7));
  if (record.Hidden() != 0) line.replace(14, 3, c.Colour(5) + " * " + c.Colour(7));
  if (record.Marked() != 0) line += c.Colour(3) + " <" + c.Colour(2) + "*" + c.Colour(3) + ">";
  return line;
}

}  // namespace horasafe
