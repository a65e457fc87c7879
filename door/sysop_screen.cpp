#include "door/sysop_screen.hpp"

#include <string>

#include "platform/sysop_report.hpp"

namespace horasafe {

namespace {

// A line of a report without the door's beep, colour sequences and other
// control characters, and without its leading blanks.
std::string ReportLineText(std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
      // An ANSI colour sequence: ESC [ parameters and a final letter.
      i += 2;
      while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
      continue;
    }
    if (c < 32 || c == 127) continue;
    if (text.empty() && c == ' ') continue;
    text += static_cast<char>(c);
  }
  return text;
}

}  // namespace

void SysopScreen::Write(std::string_view bytes) {
  if (!caller_has_the_screen_()) {
    local_screen_.Write(bytes);
    return;
  }
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string text = ReportLineText(bytes.substr(start, end - start));
    if (!text.empty()) ReportToSysop(text);
    start = end + 1;
  }
}

}  // namespace horasafe
