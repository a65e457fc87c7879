#include "door/command_line.hpp"

#include "door/run_modes.hpp"
#include "door/sysop_screen.hpp"
#include "door/usage.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr std::size_t kMaxLogFileName = 63;

std::string WithoutLastSix(const std::string& name) {
  return name.size() > 6 ? name.substr(0, name.size() - 6) : std::string();
}

using Step = CommandLineStep;

// An option is named in a report as typed, cut to a sensible length.
std::string AsTyped(std::string_view text) { return Cut(text, 63); }

// A task number outside 0 to 255 is logged, the usage shown and the run
// ended, whether or not the log is on. The usage screen does not say which
// option was wrong: a report line does, wherever the screen went (the
// local screen, or report lines where the caller has the local screen).
[[noreturn]] void InvalidTaskNumber(DoorContext& door, const std::string& arg) {
  if (door.settings.LogEnabled) {
    door.OpenLog("");
    const std::string number = Decimal(ParseInteger(From(arg, 2)).value_or(0));
    door.log.WriteLogLine('!', "BNK  Task #" + number + " is invalid. Maximus uses 0 to 255.");
  }
  SysopScreen usage_screen(door.sysop, Logged::ByTheEvent);
  ShowUsage(usage_screen, door.args);
  door.sysop.Tell(AsTyped(arg) + ": the task number is outside 0 to 255", Logged::ByTheEvent);
  Terminate(door.log, 1);
}

// The digit of /P<#>, when it has one (only the first digit counts).
std::optional<std::int16_t> PortDigit(const std::string& arg) {
  if (arg.size() < 3 || arg[2] < '0' || arg[2] > '9') return std::nullopt;
  return static_cast<std::int16_t>(arg[2] - '0');
}

// A task number out of range ends the reading; one that is not a number is
// ignored.
bool TaskNumberOption(const std::string& arg, Settings& settings, std::vector<Step>& steps) {
  const auto number = ParseInteger(From(arg, 2));
  if (!number) return true;
  if (*number < 0 || *number > 255) {
    steps.push_back({Step::Kind::InvalidTask, arg});
    return false;
  }
  ApplyTaskNumber(settings, static_cast<int>(*number));
  return true;
}

void SortOption(const std::string& arg, const std::string& upper, Settings& settings, std::vector<Step>& steps) {
  if (!KnownSortKeys(From(upper, 2))) {
    steps.push_back({Step::Kind::Report, "/S key `" + AsTyped(From(arg, 2)) + "' is not NAME, DATE or AMOUNT"});
  }
  settings.LogEnabled = false;
  steps.push_back({Step::Kind::Sort, upper});
}

// One option into the settings and the steps; false when the arguments
// after it are not examined.
bool ReadOption(const std::string& arg, Settings& s, std::vector<Step>& steps) {
  const std::string upper = UpperCase(arg);
  const char option = upper.size() < 2 ? '\0' : upper[1];
  if (option == 'C') return true;  // taken before the configuration file was read
  if (option == 'N' && upper.compare(1, 2, "NL") == 0) {
    s.LogEnabled = false;
  } else if (option == 'L') {
    s.LogEnabled = true;
    s.LogFile = Cut(From(arg, 2), kMaxLogFileName);
  } else if (option == 'E') {
    steps.push_back({Step::Kind::Manager, std::string()});
    return false;
  } else if (option == 'D') {
    steps.push_back({Step::Kind::Purge, UpperCase(From(arg, 2))});
    return false;
  } else if (option == 'P') {
    s.Port = PortDigit(arg).value_or(s.Port);
  } else if (option == 'T') {
    return TaskNumberOption(arg, s, steps);
  } else if (option == 'S') {
    SortOption(arg, upper, s, steps);
  } else {
    steps.push_back({Step::Kind::Report, "unknown option `" + AsTyped(arg) + "' ignored"});
  }
  return true;
}

}  // namespace

std::string HexByte(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const unsigned low = value & 0xFFu;
  return {kDigits[low >> 4], kDigits[low & 0x0Fu]};
}

void ApplyTaskNumber(Settings& settings, int task) {
  const std::string hex = HexByte(static_cast<std::uint16_t>(task));
  settings.UserFile = Cut(WithoutLastSix(settings.UserFile) + (task == 0 ? "er.Bbs" : hex + ".BBS"), kMaxText);
  settings.StartTimeFile = Cut(WithoutLastSix(settings.StartTimeFile) + hex + ".Bbs", kMaxText);
}

bool KnownSortKeys(std::string_view upper_keys) {
  bool any = false;
  for (std::size_t at = 0; at < upper_keys.size();) {
    if (upper_keys[at] == '-') {
      ++at;
      continue;
    }
    bool known = false;
    for (const std::string_view word : {"NAME", "DATE", "AMOUNT"}) {
      if (upper_keys.substr(at).starts_with(word)) {
        at += word.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
    any = true;
  }
  return any;
}

std::optional<int> PortTheLineWillUse(const std::vector<std::string>& args, int port_setting) {
  int port = port_setting;
  for (const std::string& arg : args) {
    const std::string upper = UpperCase(arg);
    if (upper.size() < 2 || upper.compare(1, 2, "NL") == 0) continue;
    if (upper[1] == 'E' || upper[1] == 'D') return std::nullopt;
    if (upper[1] == 'P') port = PortDigit(arg).value_or(port);
  }
  return port - 1;
}

std::vector<CommandLineStep> ReadCommandLine(const std::vector<std::string>& args, Settings& settings) {
  std::vector<Step> steps;
  for (const std::string& arg : args) {
    if (!ReadOption(arg, settings, steps)) break;
  }
  return steps;
}

bool TakeCommandLineSteps(DoorContext& door, const std::vector<CommandLineStep>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::Report: door.sysop.Tell(step.text, Logged::ByTheReport); break;
      case Step::Kind::InvalidTask: InvalidTaskNumber(door, step.text);
      case Step::Kind::Sort:
        if (RunSortMode(door, step.text)) return true;
        break;
      case Step::Kind::Manager: RunManagerMode(door); return true;
      case Step::Kind::Purge: RunPurgeMode(door, step.text); return true;
    }
  }
  return false;
}

}  // namespace horasafe
