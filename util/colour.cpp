/*
 * Pure functions build a terminal colour sequence from one attribute byte: the ANSI form through
 * two tables, the AVATAR form from the byte itself.
 */
#include "util/colour.hpp"

namespace horasafe {

namespace {
// Indexed by PC colour, where bit 0 is blue and bit 2 red, the reverse of ANSI: entry 1 is 34,
// entry 4 is 31.
const char* const kAnsiForeground[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
const char* const kAnsiBackground[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
}  // namespace

std::string AttributeToAnsi(std::uint8_t attribute) {
  int fg = attribute % 16;
  int bg = attribute / 16;
  std::string intensity = fg > 7 ? "0;1;" : "0;0;";
  // A bright blinking colour puts 5 in place of the leading reset; a dark one gets its blink after
  // the colours.
  if (fg > 7 && attribute >= 128) intensity[0] = '5';
  const std::string trailer = (fg < 8 && attribute >= 128) ? "\x1b[5m" : "";
  if (fg > 7) fg -= 8;
  if (bg > 7) bg -= 8;
  return std::string("\x1b[") + intensity + kAnsiForeground[fg] + ";" + kAnsiBackground[bg] + "m" + trailer;
}

std::string AttributeToAvatar(std::uint8_t attribute) {
  if (attribute >= 128) {
    return std::string("\x16\x01", 2) + static_cast<char>(attribute - 128) + std::string("\x16\x02", 2);
  }
  return std::string("\x16\x01", 2) + static_cast<char>(attribute);
}

}  // namespace horasafe
