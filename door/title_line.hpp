// The title line of the door's screens: " +------. HoraSafe v2.14 .------.
// <middle> .------+" in the colours of the screens.
#pragma once

#include <string>

#include "config/screen_texts.hpp"

namespace horasafe {

// `lead` follows the opening colour, `middle` is the coloured date and time
// (or "Local Bank Manager"), `end` the line end.
std::string TitleLine(const ScreenTexts& s, const std::string& lead, const std::string& middle, const std::string& end);

// The middle of a title: the date in Colour6, the time in Colour5.
std::string DateTimeMiddle(const ScreenTexts& s, const std::string& date_time_text);

}  // namespace horasafe
