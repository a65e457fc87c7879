#include "door/title_line.hpp"

#include "util/text.hpp"

namespace horasafe {

std::string TitleLine(const Settings& s, const std::string& lead, const std::string& middle, const std::string& end) {
  return s.Colour4 + lead + " +------" + s.Colour2 + "." + s.Colour5 + " HoraSafe " + kVersionText + s.Colour2 + " ." +
         s.Colour4 + "------" + s.Colour2 + ". " + middle + s.Colour2 + " ." + s.Colour4 + "------+" + s.Colour1 + end;
}

std::string DateTimeMiddle(const Settings& s, const std::string& date_time_text) {
  return s.Colour6 + Cut(date_time_text, 10) + s.Colour5 + From(date_time_text, 10);
}

}  // namespace horasafe
