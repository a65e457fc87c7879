#include "door/sysop_reports.hpp"

#include <exception>
#include <string>

#include "util/program_exit.hpp"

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

void DoorReports::Show(std::string_view screen, Logged logged) {
  if (!seats_().caller_has_the_local_screen) {
    local_screen_.Write(screen);
    return;
  }
  std::size_t start = 0;
  while (start <= screen.size()) {
    std::size_t end = screen.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = screen.size();
    const std::string text = ReportLineText(screen.substr(start, end - start));
    if (!text.empty()) Tell(text, logged);
    start = end + 1;
  }
}

void DoorReports::Tell(std::string_view text, Logged logged) { Put(text, logged, ReportForm::Line); }

void DoorReports::TellTheEnd(std::string_view text, Logged logged) {
  try {
    Put(text, logged, ReportForm::End);
  } catch (const std::exception&) {
    // The log failed as it took the report, which the system log has.
  } catch (const ProgramExit&) {
    // The same, as the log's own run-time error.
  }
}

void DoorReports::Put(std::string_view text, Logged logged, ReportForm form) {
  if (!seats_().caller_has_standard_error) {
    standard_error_.Put(text, form);
    return;
  }
  system_log_.Put(text, form);
  // A line that waits for the one being made in pieces, rather than cutting
  // it short: the entry's figures stay one line.
  if (logged == Logged::ByTheReport) log_.WriteSideLine('!', "BNK  " + std::string(text));
}

}  // namespace horasafe
