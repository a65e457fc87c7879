#include "terminal/avatar.hpp"

#include <cstdint>

#include "util/colour.hpp"

namespace horasafe {

namespace {
const std::string kBlinkOn = "\x1b[5m";
constexpr std::uint8_t kBlink = 0x80;
}  // namespace

std::string AnsiToAvatar(std::string_view text) {
  std::string copy(text);
  for (int a = 0; a <= 255; ++a) {
    if (copy.find("\x1b[") == std::string::npos) break;
    const auto attribute = static_cast<std::uint8_t>(a);
    // A blinking dark colour is written as its steady sequence followed by
    // ESC[5m, and is found with that steady colour below.
    if (attribute >= kBlink && attribute % 16 < 8) continue;
    const std::string ansi = AttributeToAnsi(attribute);
    for (auto at = copy.find(ansi); at != std::string::npos; at = copy.find(ansi)) {
      if (copy.compare(at + ansi.size(), kBlinkOn.size(), kBlinkOn) == 0) {
        // The blink bit is set, not added: a sequence that already blinks
        // (ESC[5;1;...m) followed by ESC[5m stays blinking.
        copy.replace(at, ansi.size() + kBlinkOn.size(), AttributeToAvatar(attribute | kBlink));
      } else {
        copy.replace(at, ansi.size(), AttributeToAvatar(attribute));
      }
    }
  }
  return copy;
}

}  // namespace horasafe
