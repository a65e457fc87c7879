// The configuration file: the input is the whole file, read by the door's
// reader at two times of day (inside and outside most time windows), then
// searched for MANAGER lines; the colours it sets are also turned into the
// AVATAR codes an AVATAR caller gets.
#include <cstddef>
#include <cstdint>

#include "config/config_file.hpp"
#include "fuzz/fuzz_support.hpp"
#include "terminal/avatar.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"

namespace {

using horasafe::fuzzing::Require;

void ReadAt(const std::string& path, horasafe::LocalTime time, bool avatar_colours) {
  const horasafe::testing::FakeClock clock(time);
  horasafe::testing::CaptureConsole console;
  horasafe::Settings settings;
  horasafe::LevelTable levels;
  settings.ConfigFile = path;
  horasafe::ReadConfig(settings, levels, clock, console);
  Require(!settings.ConfigMissing, "the configuration file was written, so it opens");
  Require(settings.MaxTransfer >= 1 && settings.MaxTransfer <= 60, "MAXTRANSFER stays within 1 to 60");
  Require(settings.LogFile.size() <= 63, "the log name is cut to 63");
  Require(settings.EventTime.size() <= 5, "the event time is cut to hh:mm");
  if (avatar_colours) {
    for (const std::string* colour : settings.Colours()) (void)horasafe::AnsiToAvatar(*colour);
  }
  (void)horasafe::ScanManagerLines(settings, "John Smith", "Johnny");
  settings.AliasName = !settings.AliasName;
  (void)horasafe::ScanManagerLines(settings, "", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = horasafe::fuzzing::Scratch() / "HORASAFE.CFG";
  horasafe::fuzzing::WriteWholeFile(path, data, size);
  ReadAt(path, horasafe::LocalTime{1994, 1, 5, 22, 10, 0}, true);
  ReadAt(path, horasafe::LocalTime{1999, 12, 31, 0, 0, 30}, false);
  return 0;
}
