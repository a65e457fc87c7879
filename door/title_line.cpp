#include "door/title_line.hpp"

#include "config/settings.hpp"
#include "util/text.hpp"

namespace horasafe {

std::string TitleLine(const ScreenTexts& s, const std::string& lead, const std::string& middle,
                      const std::string& end) {
  return s.Colour(4) + lead + " +------" + s.Colour(2) + "." + s.Colour(5) + " HoraSafe " + kVersionText + s.Colour(2) +
         " ." + s.Colour(4) + "------" + s.Colour(2) + ". " + middle + s.Colour(2) + " ." + s.Colour(4) + "------+" +
         s.Colour(1) + end;
}

std::string DateTimeMiddle(const ScreenTexts& s, const std::string& date_time_text) {
  return s.Colour(6) + Cut(date_time_text, 10) + s.Colour(5) + From(date_time_text, 10);
}

}  // namespace horasafe
