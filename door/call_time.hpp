// How long the caller has already been online in this call, from the time
// stamps of the start-time file or of the host's activity file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/door_context.hpp"

namespace horasafe {

// Twice the whole minutes between a file stamp (seconds since midnight) and
// now; a stamp later than now belongs to a call that began before midnight.
std::int16_t HalfMinutesSince(Timing& timing, std::int32_t stamp);

// The start-time file, read before the log is opened.
void TakeStartTimeFile(DoorContext& door);

// The activity file beside the last-user file: "Active00.Bbs" for task 0,
// "Active" + the task's two digits + ".Bbs" otherwise; nothing when the
// last-user file name has no directory part.
std::optional<std::string> ActivityFileName(const std::string& user_file);

}  // namespace horasafe
