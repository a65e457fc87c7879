// Colour sequences built from a PC text attribute byte (bits 0-3 foreground,
// bit 3 bright, bits 4-6 background, bit 7 blink).
#pragma once

#include <cstdint>
#include <string>

namespace horasafe {

// The ANSI sequence for an attribute, e.g. 15 gives ESC[0;1;37;40m.
std::string AttributeToAnsi(std::uint8_t attribute);
// The AVATAR set-attribute code for an attribute (with blink-on above 127).
std::string AttributeToAvatar(std::uint8_t attribute);

}  // namespace horasafe
