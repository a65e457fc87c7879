/*
 * Derives the time already used in this call from a file's time stamp, and builds the activity
 * file's name from the last-user file's.
 */
#include "door/call_time.hpp"

#include "platform/dos_name.hpp"
#include "platform/file_time.hpp"
#include "platform/sysop_report.hpp"
#include "util/text.hpp"

namespace horasafe {

std::int16_t HalfMinutesSince(Timing& timing, std::int32_t stamp) {
  timing.DateTimeText();
  // A stamp of 86100 met at 300 raises the clock to 86700: 600 seconds, 10 minutes, result 20. The
  // raised value stays in timing.
  if (stamp > timing.NowSeconds) timing.NowSeconds += 86400;
  return ToInt16((static_cast<std::int64_t>(timing.NowSeconds) - stamp) / 60 * 2);
}

void TakeStartTimeFile(DoorContext& door) {
  const Settings& s = door.settings;
  // From an empty setting ApplyTaskNumber makes a bare name such as "0A.Bbs", six characters long,
  // which counts as no file here.
  if (s.StartTimeFile.size() <= 6 || !s.StartTimeFileEnabled) return;
  const SysResult<std::int32_t> stamp = FileTimeSeconds(s.StartTimeFile);
  if (!stamp) {
    EndIfAmbiguous(s.StartTimeFile, stamp.error().error);
    door.sysop.Show(
        "+ " + door.timing.DateTimeText() + " NOTE : `" + ProperCase(s.StartTimeFile) + "' Does not exist.\r\n",
        Logged::ByTheReport);
    return;
  }
  door.flags.OnlineHalfMinutes = HalfMinutesSince(door.timing, *stamp);
}

std::optional<std::string> ActivityFileName(const std::string& user_file) {
  const std::string directory = DirectoryPart(user_file);
  if (directory.empty()) return std::nullopt;
  std::string base = user_file.substr(directory.size());
  if (const auto dot = base.find('.'); dot != std::string::npos) base.erase(dot);
  // ApplyTaskNumber ends the name in "er" for task 0, otherwise in two hexadecimal digits:
  // Lastus0A gives Active0A.
  const auto er = UpperCase(base).find("ER");
  if (er != std::string::npos && er + 2 == base.size()) return directory + "Active00.Bbs";
  const std::string digits = base.size() >= 2 ? base.substr(base.size() - 2) : base;
  return directory + "Active" + digits + ".Bbs";
}

}  // namespace horasafe
