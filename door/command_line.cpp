#include "door/command_line.hpp"

#include "door/run_modes.hpp"
#include "door/usage.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr std::size_t kMaxLogFileName = 63;

std::string WithoutLastSix(const std::string& name) {
  return name.size() > 6 ? name.substr(0, name.size() - 6) : std::string();
}

void TaskNumberOption(DoorContext& door, const std::string& arg) {
  const auto number = ParseInteger(From(arg, 2));
  if (!number) return;
  if (*number < 0 || *number > 255) {
    if (door.settings.LogEnabled) {
      door.log.OpenLog();
      door.log.WriteLogLine('!', "BNK  Task #" + Decimal(*number) + " is invalid. Maximus uses 0 to 255.");
    }
    ShowUsage(door.console(), door.args);
    Terminate(door.log, 1);
  }
  ApplyTaskNumber(door.settings, static_cast<int>(*number));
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

void ApplyCommandLine(DoorContext& door) {
  Settings& s = door.settings;
  for (const std::string& arg : door.args) {
    const std::string upper = UpperCase(arg);
    if (upper.size() < 2) continue;
    const char option = upper[1];
    if (option == 'C') continue;  // taken before the configuration file was read
    if (upper.compare(1, 2, "NL") == 0) {
      s.LogEnabled = false;
    } else if (option == 'L') {
      s.LogEnabled = true;
      s.LogFile = Cut(From(arg, 2), kMaxLogFileName);
    } else if (option == 'E') {
      RunManagerMode(door);
    } else if (option == 'D') {
      RunPurgeMode(door, UpperCase(From(arg, 2)));
    } else if (option == 'P') {
      if (arg.size() >= 3 && arg[2] >= '0' && arg[2] <= '9') s.Port = static_cast<std::int16_t>(arg[2] - '0');
    } else if (option == 'T') {
      TaskNumberOption(door, arg);
    } else if (option == 'S') {
      RunSortMode(door, upper);
    }
  }
}

}  // namespace horasafe
