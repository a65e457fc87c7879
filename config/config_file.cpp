#include "config/config_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "platform/sysop_report.hpp"
#include "platform/text_file.hpp"
#include "util/colour.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

namespace {

constexpr std::size_t kColourWidth = 25;
constexpr std::size_t kLogNameWidth = 63;
constexpr std::uint8_t kMostTransfer = 60;
constexpr std::int64_t kMinutesPerDay = 1440;

// One line of the file with its leading blanks dropped: as written (for
// the colour argument) and in capitals (for everything else).
struct ConfigLine {
  std::string written;
  std::string upper;
};

// Nothing for an empty line and for a comment ("%" in column 1 only).
std::optional<ConfigLine> PrepareLine(const std::string& raw) {
  if (raw.empty() || raw[0] == '%') return std::nullopt;
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  ConfigLine line;
  line.written = raw.substr(i);
  line.upper = UpperCase(line.written);
  return line;
}

// The keyword and the first two arguments; words are separated by runs of
// blanks, later words are ignored.
std::array<std::string, 3> Words(const std::string& text) {
  std::array<std::string, 3> words;
  std::size_t i = 0;
  for (std::string& word : words) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    word = text.substr(start, i - start);
  }
  return words;
}

bool BeginsWith(const std::string& keyword, std::string_view prefix) { return keyword.rfind(prefix, 0) == 0; }

// A colour argument: an ANSI sequence as written (an escape sequence keeps
// its lower-case final letter), or a PC text attribute 0 to 255.
void TakeColour(std::string& colour, const ConfigLine& line, const std::string& argument) {
  if (argument.empty()) return;
  const std::size_t at = line.upper.find(argument);
  const std::string written = line.written.substr(at, argument.size());
  if (written.find("\x1b[") != std::string::npos) {
    colour = Cut(written, kColourWidth);
    return;
  }
  const auto attribute = ParseInteger(written);
  if (attribute && *attribute >= 0 && *attribute <= 255) {
    colour = AttributeToAnsi(static_cast<std::uint8_t>(*attribute));
  }
}

void TakeNumber(std::int16_t& setting, const std::string& argument) {
  if (const auto n = ParseInteger(argument)) setting = ToInt16(*n);
}

// A rate in percent per day: a real number or a fraction a/b. Anything
// else, a zero divisor included, is no interest.
double InterestRate(const std::string& argument) {
  if (const auto rate = ParseReal(argument)) return *rate;
  const SplitResult parts = Split(argument, "/");
  if (!parts.found) return 0.0;
  const auto a = ParseReal(parts.before);
  const auto b = ParseReal(parts.after);
  if (!a || !b || *b == 0.0) return 0.0;
  return *a / *b;
}

// A time put into the form hh:mm: 9:30 gives 09:30, 9 gives 09:00.
std::string HourMinuteForm(std::string time) {
  const auto colon = time.find(':');
  if (colon != std::string::npos) {
    if (colon == 1) time.insert(time.begin(), '0');
  } else {
    if (time.size() == 1) time.insert(time.begin(), '0');
    time += ":00";
  }
  return time;
}

// The time of day as in the date-time text, cut to the length of the time
// it is compared with.
std::string NowText(const Clock& clock, std::size_t length) { return Cut(From(DateTimeText(clock.Now()), 10), length); }

// Minutes since midnight of an hh:mm text; a part that does not parse
// counts 0. An hour count beyond any day's reach is held at a bound where
// the minutes, and an event's distance from now, are still exact sums: such
// an event is days away either way, and never the nearest.
std::int64_t MinutesOf(const std::string& time) {
  constexpr std::int64_t kMostHours = std::numeric_limits<std::int64_t>::max() / 240;
  const SplitResult parts = Split(time, ":");
  const std::string hours = parts.found ? parts.before : time;
  const std::string minutes = parts.found ? Cut(parts.after, 2) : std::string();
  const std::int64_t whole_hours = std::clamp<std::int64_t>(ParseInteger(hours).value_or(0), -kMostHours, kMostHours);
  return whole_hours * 60 + ParseInteger(minutes).value_or(0);
}

// An event at that time of day; the nearest one of all EVENT lines wins,
// among equally near ones the later line.
void TakeEvent(Settings& settings, const std::string& argument, const Clock& clock) {
  const std::string time = HourMinuteForm(argument);
  const std::int64_t now = MinutesOf(NowText(clock, time.size()));
  std::int64_t event = MinutesOf(time);
  if (event < now) event += kMinutesPerDay;  // tomorrow
  const std::int64_t ahead = event - now;
  if (ahead <= settings.EventMinutes) {
    settings.EventMinutes = ToInt16(ahead);
    settings.EventTime = Cut(time, 5);
  }
}

// Only deposits are taken when the program starts inside the window; a
// window that crosses midnight is never active. Its start is an event
// either way.
void TakeDepositOnly(Settings& settings, const std::string& start_argument, const std::string& end_argument,
                     const Clock& clock) {
  if (end_argument.empty()) return;
  const std::string start = Cut(HourMinuteForm(start_argument), 8);
  const std::string end = Cut(HourMinuteForm(end_argument), 8);
  if (start < NowText(clock, start.size()) && NowText(clock, end.size()) < end) {
    settings.DepositOnly = true;
    settings.DepositOnlyStart = Cut(start, 5);
    settings.DepositOnlyEnd = Cut(end, 5);
  }
  TakeEvent(settings, start, clock);
}

// The keywords that must be the line's whole keyword; false when the
// keyword is none of them.
bool TakeExactKeyword(Settings& settings, const std::array<std::string, 3>& words, const Clock& clock) {
  const std::string& keyword = words[0];
  const std::string& argument = words[1];
  if (keyword == "START_TIME_FILE") {
    settings.StartTimeFileEnabled = true;
    settings.StartTimeFile = ProperCase(argument);
  } else if (keyword == "BANK_FILE") {
    settings.BankFile = argument;
  } else if (keyword == "USER_FILE") {
    settings.UserFile = argument;
  } else if (keyword == "INTEREST") {
    settings.Interest = InterestRate(argument);
  } else if (keyword == "DAYSOFINTEREST") {
    TakeNumber(settings.DaysOfInterest, argument);
  } else if (keyword == "NEWACCOUNT") {
    TakeNumber(settings.NewAccount, argument);
  } else if (keyword == "PORT") {
    TakeNumber(settings.Port, argument);
  } else if (keyword == "DEPOSIT_ONLY") {
    TakeDepositOnly(settings, argument, words[2], clock);
  } else if (keyword == "EVENT") {
    TakeEvent(settings, argument, clock);
  } else {
    return false;
  }
  return true;
}

// A privilege line such as NORMAL 90 120: the first level of that name gets
// the daily limit and the account limit that parse.
void TakeLevelLine(LevelTable& levels, const std::array<std::string, 3>& words) {
  for (int i = 0; i < kLevelCount; ++i) {
    if (words[0] != levels.LevelNames[i]) continue;
    TakeNumber(levels.DailyLimit[i], words[1]);
    TakeNumber(levels.AccountLimit[i], words[2]);
    return;
  }
}

void TakeLine(Settings& settings, LevelTable& levels, const ConfigLine& line, const Clock& clock) {
  const std::array<std::string, 3> words = Words(line.upper);
  const std::string& keyword = words[0];
  const std::string& argument = words[1];

  // Every prefix keyword the line begins with is applied, in this order.
  if (BeginsWith(keyword, "COLOUR") && keyword.size() > 6 && keyword[6] >= '1' && keyword[6] <= '7') {
    TakeColour(*settings.Colours()[static_cast<std::size_t>(keyword[6] - '1')], line, argument);
  }
  if (BeginsWith(keyword, "INACTIVITY")) {
    const auto seconds = ParseInteger(argument);
    settings.Inactivity = seconds ? ToInt16(*seconds) : std::int16_t{60};
  }
  if (BeginsWith(keyword, "TRANSFER-OK")) settings.TransferOk = true;
  if (BeginsWith(keyword, "NOBEEP")) settings.Beep.clear();
  if (BeginsWith(keyword, "MAXTRANSFER")) {
    std::int64_t minutes = kMostTransfer;
    if (argument.size() <= 2) minutes = ParseInteger(argument).value_or(kMostTransfer);
    // The setting is one byte wide: a negative number lands above 60.
    auto stored = static_cast<std::uint8_t>(minutes & 0xFF);
    if (stored == 0 || stored > kMostTransfer) stored = kMostTransfer;
    settings.MaxTransfer = stored;
  }
  if (BeginsWith(keyword, "MINSEARCH")) {
    const auto count = ParseInteger(argument);
    settings.MinSearch = count ? ToInt16(*count) : std::int16_t{1};
  }
  if (BeginsWith(keyword, "HORALOG")) {
    settings.LogEnabled = true;
    settings.LogFile = Cut(argument, kLogNameWidth);
  }
  if (BeginsWith(keyword, "ALIAS_NAME")) settings.AliasName = true;
  if (BeginsWith(keyword, "VERSION") && argument.find("2.01") != std::string::npos) settings.Version201 = true;
  if (BeginsWith(keyword, "MONO")) {
    for (std::string* colour : settings.Colours()) colour->clear();
  }
  if (BeginsWith(keyword, "REMOVE_HIDDEN_STATUS")) settings.RemoveHiddenStatus = true;
  if (BeginsWith(keyword, "NOBLINK")) settings.Colour2 = settings.Colour3;
  if (BeginsWith(keyword, "HELP_FILE")) {
    // Help is offered only for a file that can be read now; a name two
    // files stand for ends the run.
    const SysResult<TextFileReader> help = TextFileReader::Open(argument);
    if (!help) EndIfAmbiguous(argument, help.error().error);
    settings.HelpFile = help ? argument : std::string();
  }

  if (!TakeExactKeyword(settings, words, clock)) TakeLevelLine(levels, words);
}

// A MANAGER line names the caller who may open the bank manager: what
// follows the first blank and the blanks after it. Which caller that is is
// decided once the caller's record has been read; a line without a name
// names nobody, not a caller without an alias.
void TakeManagerLine(Settings& settings, const ConfigLine& line) {
  if (!BeginsWith(line.upper, "MANAGER")) return;
  const auto blank = line.upper.find(' ');
  if (blank == std::string::npos) return;
  const std::size_t start = line.upper.find_first_not_of(' ', blank);
  if (start == std::string::npos) return;
  settings.ManagerNames.push_back(line.upper.substr(start));
}

// A configuration that a read error cut short would run the board on part
// of its settings, or make nobody a manager: the program stops instead.
void RequireWholeFile(const TextFileReader& reader, const Settings& settings) {
  const int error = reader.ReadError();
  if (error == 0) return;
  throw RunTimeError(kDiskReadError,
                     "configuration file " + settings.ConfigFile + ": cannot read it: " + std::strerror(error));
}

}  // namespace

void ReadConfig(Settings& settings, LevelTable& levels, const Clock& clock, Console& console) {
  SysResult<TextFileReader> reader = TextFileReader::Open(settings.ConfigFile);
  if (!reader) {
    settings.ConfigOpenError = reader.error().error;
    console.Write("\r\n" + settings.Beep + " Can't Open `" + ProperCase(settings.ConfigFile) +
                  "' using hardcoded default values ?\r\n\r\n");
    settings.ConfigMissing = true;
    return;
  }
  while (const auto raw = reader->ReadLine()) {
    const auto line = PrepareLine(*raw);
    if (!line) continue;
    TakeLine(settings, levels, *line, clock);
    TakeManagerLine(settings, *line);
  }
  RequireWholeFile(*reader, settings);
}

std::optional<std::string> ScanManagerLines(const Settings& settings, std::string_view user_name,
                                            std::string_view user_alias) {
  if (settings.ConfigMissing) return std::nullopt;
  const std::string caller = UpperCase(settings.AliasName ? user_alias : user_name);
  for (const std::string& name : settings.ManagerNames) {
    if (name == caller) return name;
  }
  return std::nullopt;
}

}  // namespace horasafe
