#include "config/config_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "config/line_witness.hpp"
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

// The text from the start of word n (0 for the keyword) on, without the
// blanks at its end: the words the door does not read.
std::string WordsFrom(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t word = 0; word < n; ++word) {
    while (i < text.size() && text[i] == ' ') ++i;
    while (i < text.size() && text[i] != ' ') ++i;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos || end < i ? std::string() : text.substr(i, end + 1 - i);
}

bool BeginsWith(const std::string& keyword, std::string_view prefix) { return keyword.rfind(prefix, 0) == 0; }

// A prefix keyword the line's keyword begins with; a longer keyword is told
// as read as this one.
bool PrefixMatch(const std::string& keyword, std::string_view prefix, LineWitness& w) {
  if (!BeginsWith(keyword, prefix)) return false;
  if (keyword != prefix) {
    w.Note(ConfigFinding::ReadAs, "keyword " + Quoted(keyword) + " is read as " + std::string(prefix));
  }
  return true;
}

// The number an argument gives; when it gives none, the witness hears why
// and what the door does instead.
std::optional<std::int64_t> NumberOf(const std::string& keyword, const std::string& what, const std::string& argument,
                                     const std::string& instead, LineWitness& w) {
  const auto n = ParseInteger(argument);
  if (!n && argument.empty()) {
    w.Problem(ConfigFinding::ArgumentMissing, keyword + " without its " + what + ": " + instead);
  } else if (!n) {
    w.Problem(ConfigFinding::BadNumber, Quoted(argument) + " is not a number: " + instead);
  }
  return n;
}

// A number stored into a 16-bit setting, cut to its width as the door does.
std::int16_t Fit16(std::int64_t n, LineWitness& w) {
  const std::int16_t stored = ToInt16(n);
  if (stored != n) {
    w.Problem(ConfigFinding::NumberCut, Decimal(n) + " does not fit the setting: the door reads " + Decimal(stored));
  }
  return stored;
}

// A colour argument: an ANSI sequence as written (an escape sequence keeps
// its lower-case final letter), or a PC text attribute 0 to 255.
void TakeColour(std::string& colour, const ConfigLine& line, const std::string& argument, LineWitness& w) {
  if (argument.empty()) {
    w.Problem(ConfigFinding::ArgumentMissing, "colour keyword without a colour: the colour stays as it is");
    return;
  }
  const std::size_t at = line.upper.find(argument);
  const std::string written = line.written.substr(at, argument.size());
  if (written.find("\x1b[") != std::string::npos) {
    if (written.size() > kColourWidth) {
      w.Problem(ConfigFinding::TextCut,
                "the colour sequence has " + Decimal(static_cast<std::int64_t>(written.size())) +
                    " characters: the door keeps the first " + Decimal(static_cast<std::int64_t>(kColourWidth)));
    }
    colour = Cut(written, kColourWidth);
    return;
  }
  const auto attribute = ParseInteger(written);
  if (attribute && *attribute >= 0 && *attribute <= 255) {
    colour = AttributeToAnsi(static_cast<std::uint8_t>(*attribute));
  } else {
    w.Problem(ConfigFinding::BadNumber, Quoted(written) +
                                            " is neither a text attribute 0 to 255 nor a sequence beginning ESC [: "
                                            "the colour stays as it is");
  }
}

void TakeNumber(std::int16_t& setting, const std::string& keyword, const std::string& what, const std::string& argument,
                LineWitness& w) {
  const std::string instead = "the setting stays " + Decimal(setting);
  if (const auto n = NumberOf(keyword, what, argument, instead, w)) setting = Fit16(*n, w);
}

// A rate in percent per day: a real number or a fraction a/b. Anything
// else, a zero divisor included, is no interest.
double InterestRate(const std::string& argument, LineWitness& w) {
  if (const auto rate = ParseReal(argument)) return *rate;
  const SplitResult parts = Split(argument, "/");
  const auto a = ParseReal(parts.before);
  const auto b = ParseReal(parts.after);
  if (!parts.found || !a || !b) {
    if (argument.empty()) {
      w.Problem(ConfigFinding::ArgumentMissing, "INTEREST without its rate: the door pays no interest");
    } else {
      w.Problem(ConfigFinding::BadNumber, Quoted(argument) + " is not a rate: the door pays no interest");
    }
    return 0.0;
  }
  if (*b == 0.0) {
    w.Problem(ConfigFinding::BadNumber, Quoted(argument) + " divides by zero: the door pays no interest");
    return 0.0;
  }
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

// A time argument in the form hh:mm, from 00:00 to 23:59; for any other the
// witness hears how the door counts it.
void CheckTime(const std::string& argument, const std::string& time, LineWitness& w) {
  if (!w.Listening()) return;
  const SplitResult parts = Split(time, ":");
  const auto hours = ParseInteger(parts.before);
  const auto minutes = ParseInteger(parts.after);
  const bool digits = time.size() == 5 && time[2] == ':' && hours && minutes;
  if (digits && *hours >= 0 && *hours < 24 && *minutes >= 0 && *minutes < 60) return;
  const std::int64_t counted = MinutesOf(time);
  const auto two_digits = [](std::int64_t n) {
    std::string text(n < 10 ? 1 : 0, '0');
    return text += Decimal(n);
  };
  const std::string shown = counted >= 0 && counted < kMinutesPerDay
                                ? two_digits(counted / 60) + ":" + two_digits(counted % 60)
                                : Decimal(counted) + " minutes after midnight";
  w.Problem(ConfigFinding::BadNumber,
            Quoted(argument) + " is not a time from 00:00 to 23:59: the door counts it as " + shown);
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
                     const Clock& clock, LineWitness& w) {
  if (end_argument.empty()) {
    w.Problem(ConfigFinding::ArgumentMissing, std::string("DEPOSIT_ONLY without its ") +
                                                  (start_argument.empty() ? "start and end times" : "end time") +
                                                  ": the door ignores this line");
    return;
  }
  const std::string start = Cut(HourMinuteForm(start_argument), 8);
  const std::string end = Cut(HourMinuteForm(end_argument), 8);
  CheckTime(start_argument, start, w);
  CheckTime(end_argument, end, w);
  if (!(start < end)) {
    w.Problem(ConfigFinding::CrossesMidnight,
              "the window from " + start + " to " + end + (start == end ? " is empty" : " crosses midnight") +
                  ": the door never takes only deposits in it, and reads " + start + " only as the time of an event");
  }
  if (start < NowText(clock, start.size()) && NowText(clock, end.size()) < end) {
    settings.DepositOnly = true;
    settings.DepositOnlyStart = Cut(start, 5);
    settings.DepositOnlyEnd = Cut(end, 5);
  }
  TakeEvent(settings, start, clock);
}

// The keywords that must be the line's whole keyword; false when the
// keyword is none of them.
// A file name argument; a keyword without one leaves the file without a name.
void TakeFileName(std::string& setting, const std::string& keyword, ConfigFileRole role, const std::string& name,
                  const std::string& without, LineWitness& w) {
  setting = name;
  w.Sets(keyword);
  if (name.empty()) w.Problem(ConfigFinding::ArgumentMissing, keyword + " without a file name: " + without);
  w.FileNamed(role, name);
}

// The keywords that must be the line's whole keyword; the number of
// arguments the keyword takes, none when the keyword is none of them.
std::optional<std::size_t> TakeExactKeyword(Settings& settings, const std::array<std::string, 3>& words,
                                            const Clock& clock, LineWitness& w) {
  const std::string& keyword = words[0];
  const std::string& argument = words[1];
  if (keyword == "START_TIME_FILE") {
    settings.StartTimeFileEnabled = true;
    TakeFileName(settings.StartTimeFile, keyword, ConfigFileRole::StartTime, ProperCase(argument),
                 "the door takes no start time from a file", w);
  } else if (keyword == "BANK_FILE") {
    TakeFileName(settings.BankFile, keyword, ConfigFileRole::Bank, argument, "the door has no bank data file", w);
  } else if (keyword == "USER_FILE") {
    TakeFileName(settings.UserFile, keyword, ConfigFileRole::User, argument, "the door finds no caller", w);
  } else if (keyword == "INTEREST") {
    w.Sets(keyword);
    settings.Interest = InterestRate(argument, w);
  } else if (keyword == "DAYSOFINTEREST") {
    w.Sets(keyword);
    TakeNumber(settings.DaysOfInterest, keyword, "days", argument, w);
  } else if (keyword == "NEWACCOUNT") {
    w.Sets(keyword);
    TakeNumber(settings.NewAccount, keyword, "minutes", argument, w);
  } else if (keyword == "PORT") {
    w.Sets(keyword);
    TakeNumber(settings.Port, keyword, "port number", argument, w);
  } else if (keyword == "DEPOSIT_ONLY") {
    TakeDepositOnly(settings, argument, words[2], clock, w);
    return 2;
  } else if (keyword == "EVENT") {
    if (argument.empty()) {
      w.Problem(ConfigFinding::ArgumentMissing, "EVENT without a time: the door reads an event at midnight");
    } else {
      CheckTime(argument, HourMinuteForm(argument), w);
    }
    TakeEvent(settings, argument, clock);
  } else {
    return std::nullopt;
  }
  return 1;
}

// A privilege line such as NORMAL 90 120: the first level of that name gets
// the daily limit and the account limit that parse.
// True when the keyword is a level name.
bool TakeLevelLine(LevelTable& levels, const std::array<std::string, 3>& words, LineWitness& w) {
  for (int i = 0; i < kLevelCount; ++i) {
    if (words[0] != levels.LevelNames[i]) continue;
    const std::string& level = words[0];
    w.Sets(level);
    if (i == 1) {
      w.Note(ConfigFinding::ReadAs, "NULL sets the limits of host privilege -1 only, not those of privilege 9");
    }
    if (words[1].empty()) {
      w.Problem(ConfigFinding::ArgumentMissing,
                level + " without its daily and account minutes: the level keeps its limits");
      return true;
    }
    TakeNumber(levels.DailyLimit[i], level, "daily minutes", words[1], w);
    TakeNumber(levels.AccountLimit[i], level, "account minutes", words[2], w);
    return true;
  }
  return false;
}

// Words after the arguments a keyword takes are not read.
void CheckExtraWords(const std::string& upper, const std::string& keyword, std::size_t takes, LineWitness& w) {
  if (!w.Listening()) return;
  const std::string rest = WordsFrom(upper, takes + 1);
  if (rest.empty()) return;
  static constexpr const char* kTakes[] = {"takes no argument", "takes one argument", "takes two arguments"};
  w.Problem(ConfigFinding::ExtraWords, keyword + " " + kTakes[takes] + ": the door ignores " + Quoted(rest));
}

// The prefix keywords without arguments: each sets a flag.
bool TakeFlagKeywords(Settings& settings, const std::string& keyword, LineWitness& w) {
  bool known = false;
  if (PrefixMatch(keyword, "TRANSFER-OK", w)) {
    settings.TransferOk = known = true;
  }
  if (PrefixMatch(keyword, "NOBEEP", w)) {
    settings.Beep.clear();
    known = true;
  }
  if (PrefixMatch(keyword, "ALIAS_NAME", w)) settings.AliasName = known = true;
  return known;
}

// The number of arguments the line's keywords take (the most of them);
// none when no keyword matches. Every prefix keyword the line begins with is
// applied, in this order.
std::optional<std::size_t> TakePrefixKeywords(Settings& settings, const ConfigLine& line,
                                              const std::array<std::string, 3>& words, LineWitness& w) {
  const std::string& keyword = words[0];
  const std::string& argument = words[1];
  std::optional<std::size_t> takes;
  const auto takes_one = [&takes] { takes = std::size_t{1}; };
  const auto takes_none = [&takes] { takes = std::max<std::size_t>(takes.value_or(0), 0); };

  if (BeginsWith(keyword, "COLOUR") && keyword.size() > 6 && keyword[6] >= '1' && keyword[6] <= '7') {
    PrefixMatch(keyword, keyword.substr(0, 7), w);
    TakeColour(*settings.Colours()[static_cast<std::size_t>(keyword[6] - '1')], line, argument, w);
    takes_one();
  }
  if (PrefixMatch(keyword, "INACTIVITY", w)) {
    w.Sets("INACTIVITY");
    const auto seconds = NumberOf("INACTIVITY", "seconds", argument, "the door waits 60 seconds", w);
    settings.Inactivity = seconds ? Fit16(*seconds, w) : std::int16_t{60};
    takes_one();
  }
  if (TakeFlagKeywords(settings, keyword, w)) takes_none();
  if (PrefixMatch(keyword, "MAXTRANSFER", w)) {
    w.Sets("MAXTRANSFER");
    std::int64_t minutes = kMostTransfer;
    if (argument.size() <= 2) {
      minutes = NumberOf("MAXTRANSFER", "minutes", argument, "the door takes 60", w).value_or(kMostTransfer);
    } else {
      w.Problem(ConfigFinding::BadNumber, Quoted(argument) + " has more than two characters: the door takes 60");
    }
    // The setting is one byte wide: a negative number lands above 60.
    auto stored = static_cast<std::uint8_t>(minutes & 0xFF);
    if (stored == 0 || stored > kMostTransfer) stored = kMostTransfer;
    if (stored != minutes) {
      w.Problem(ConfigFinding::BadNumber, "MAXTRANSFER " + Decimal(minutes) + " is outside 1 to 60: the door takes 60");
    }
    settings.MaxTransfer = stored;
    takes_one();
  }
  if (PrefixMatch(keyword, "MINSEARCH", w)) {
    w.Sets("MINSEARCH");
    const auto count = NumberOf("MINSEARCH", "count", argument, "the door takes 1", w);
    settings.MinSearch = count ? Fit16(*count, w) : std::int16_t{1};
    takes_one();
  }
  if (PrefixMatch(keyword, "HORALOG", w)) {
    w.Sets("HORALOG");
    settings.LogEnabled = true;
    settings.LogFile = Cut(argument, kLogNameWidth);
    if (argument.size() > kLogNameWidth) {
      w.Problem(ConfigFinding::TextCut, "the log file name has " + Decimal(static_cast<std::int64_t>(argument.size())) +
                                            " characters: the door keeps the first " +
                                            Decimal(static_cast<std::int64_t>(kLogNameWidth)) + ", " +
                                            Quoted(settings.LogFile));
    }
    if (argument.empty()) {
      w.Problem(ConfigFinding::ArgumentMissing, "HORALOG without a file name: the door logs to a file without a name");
    }
    w.FileNamed(ConfigFileRole::Log, settings.LogFile);
    takes_one();
  }
  if (PrefixMatch(keyword, "VERSION", w)) {
    if (argument.find("2.01") != std::string::npos) {
      settings.Version201 = true;
    } else if (argument.empty()) {
      w.Problem(ConfigFinding::ArgumentMissing, "VERSION without a version: the door does nothing with this line");
    } else {
      w.Note(ConfigFinding::ReadAs,
             "VERSION " + Quoted(argument) + " is not 2.01: the door does nothing with this line");
    }
    takes_one();
  }
  if (PrefixMatch(keyword, "MONO", w)) {
    for (std::string* colour : settings.Colours()) colour->clear();
    takes_none();
  }
  if (PrefixMatch(keyword, "REMOVE_HIDDEN_STATUS", w)) {
    settings.RemoveHiddenStatus = true;
    takes_none();
  }
  if (PrefixMatch(keyword, "NOBLINK", w)) {
    settings.Colour2 = settings.Colour3;
    takes_none();
  }
  if (PrefixMatch(keyword, "HELP_FILE", w)) {
    w.Sets("HELP_FILE");
    // Help is offered only for a file that can be read now; a name two
    // files stand for ends the run.
    const SysResult<TextFileReader> help = TextFileReader::Open(argument);
    if (!help) EndIfAmbiguous(argument, help.error().error);
    settings.HelpFile = help ? argument : std::string();
    if (argument.empty())
      w.Problem(ConfigFinding::ArgumentMissing, "HELP_FILE without a file name: the door offers no help");
    w.FileNamed(ConfigFileRole::Help, argument);
    takes_one();
  }
  return takes;
}

// A keyword no test matches; a "%" not in column 1 is told as such.
void TellUnknownKeyword(const std::string& keyword, LineWitness& w) {
  if (!w.Listening() || keyword.empty()) return;
  if (keyword[0] == '%') {
    w.Problem(ConfigFinding::NotAComment, "a comment's \"%\" must stand in column 1: the door reads " +
                                              Quoted(keyword) + " as a keyword and ignores this line");
    return;
  }
  std::string text = "unknown keyword " + Quoted(keyword).substr(1);
  text.pop_back();
  text += ": the door ignores this line";
  if (BeginsWith(keyword, "COLOUR")) {
    text += "; the colour keywords are COLOUR1 to COLOUR7";
  } else if (const auto nearest = NearestKeyword(keyword)) {
    text += "; did you mean " + *nearest + "?";
  }
  w.Problem(ConfigFinding::UnknownKeyword, text);
}

void TakeLine(Settings& settings, LevelTable& levels, const ConfigLine& line, const Clock& clock, LineWitness& w) {
  const std::array<std::string, 3> words = Words(line.upper);
  const std::string& keyword = words[0];

  std::optional<std::size_t> takes = TakePrefixKeywords(settings, line, words, w);
  if (const auto exact = TakeExactKeyword(settings, words, clock, w)) {
    takes = std::max(takes.value_or(0), *exact);
  } else if (TakeLevelLine(levels, words, w)) {
    takes = std::max<std::size_t>(takes.value_or(0), 2);
  }
  if (takes) {
    CheckExtraWords(line.upper, keyword, *takes, w);
  } else if (!PrefixMatch(keyword, "MANAGER", w)) {
    TellUnknownKeyword(keyword, w);
  }
}

// A MANAGER line names the caller who may open the bank manager: what
// follows the first blank and the blanks after it. Which caller that is is
// decided once the caller's record has been read; a line without a name
// names nobody, not a caller without an alias.
void TakeManagerLine(Settings& settings, const ConfigLine& line, LineWitness& w) {
  if (!BeginsWith(line.upper, "MANAGER")) return;
  const auto blank = line.upper.find(' ');
  const std::size_t start = blank == std::string::npos ? blank : line.upper.find_first_not_of(' ', blank);
  if (start == std::string::npos) {
    w.Problem(ConfigFinding::ArgumentMissing, "MANAGER without a name: the line names nobody");
    return;
  }
  settings.ManagerNames.push_back(line.upper.substr(start));
  if (line.upper.back() == ' ') {
    w.Problem(ConfigFinding::ReadAs, "the MANAGER name ends in blanks, which are part of it: it names no caller");
  }
}

// A tab is no word separator: the word that holds it is read as one word.
void CheckTabs(const std::string& raw, const ConfigLine& line, LineWitness& w) {
  if (!w.Listening()) return;
  const std::size_t tab = raw.find('\t');
  if (tab == std::string::npos) return;
  const std::size_t at = line.upper.find('\t');
  const std::size_t start = line.upper.rfind(' ', at);
  const std::size_t word_start = start == std::string::npos ? 0 : start + 1;
  const std::size_t end = line.upper.find(' ', at);
  const std::string word = line.upper.substr(word_start, end == std::string::npos ? end : end - word_start);
  w.Problem(ConfigFinding::Tab, "a tab at column " + Decimal(static_cast<std::int64_t>(tab + 1)) +
                                    ": tabs do not separate words, the door reads " + Quoted(word) + " as one word");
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

void ReadConfig(Settings& settings, LevelTable& levels, const Clock& clock, Console& console,
                ConfigObserver* observer) {
  LineWitness w(observer);
  SysResult<TextFileReader> reader = TextFileReader::Open(settings.ConfigFile);
  if (!reader) {
    settings.ConfigOpenError = reader.error().error;
    console.Write("\r\n" + settings.Beep + " Can't Open `" + ProperCase(settings.ConfigFile) +
                  "' using hardcoded default values ?\r\n\r\n");
    settings.ConfigMissing = true;
    return;
  }
  while (const auto raw = reader->ReadLine()) {
    w.StartLine(w.Line() + 1);
    const auto line = PrepareLine(*raw);
    if (!line) continue;
    if (reader->LastLineCut()) {
      w.Problem(ConfigFinding::TextCut, "the line is longer than 255 characters: the door reads only the first 255");
    }
    CheckTabs(*raw, *line, w);
    TakeLine(settings, levels, *line, clock, w);
    TakeManagerLine(settings, *line, w);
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

bool ConfigStandsUnreadable(const Settings& settings) {
  // ENOTDIR: a file stands where a folder of the name's path belongs, so
  // nothing stands under the name itself.
  return settings.ConfigMissing && settings.ConfigOpenError != ENOENT && settings.ConfigOpenError != ENOTDIR;
}

}  // namespace horasafe
