// The door's command line: the input is split into arguments, which go
// through the looks taken before the configuration file (the usage screen,
// /C) and then through the option tests. There is no bank data file, so the
// manager, purge and sort runs end at once, as do a task number that is out
// of range and the usage screen.
//
// The options run inside the target's scratch folder (a log named by /L
// lands there, and is removed after each input): give the fuzzer an absolute
// -artifact_prefix, so that a crash input is saved where it can be found.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/defaults.hpp"
#include "door/command_line.hpp"
#include "door/door_context.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_waiter.hpp"
#include "util/program_exit.hpp"

namespace {

using horasafe::fuzzing::Require;

// A file named in an argument stays in the scratch folder: no separators.
std::vector<std::string> KeptInScratch(std::vector<std::string> args) {
  for (std::string& arg : args) {
    for (std::size_t i = 2; i < arg.size(); ++i) {
      if (arg[i] == '/' || arg[i] == '\\') arg[i] = '_';
    }
  }
  return args;
}

// The current folder is the scratch folder while it lives.
class InScratch {
 public:
  InScratch() : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || ::chdir(horasafe::fuzzing::Scratch().path().c_str()) != 0) std::abort();
  }
  ~InScratch() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int back_;
};

void EmptyScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(horasafe::fuzzing::Scratch().path())) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const horasafe::testing::FakeClock clock(horasafe::LocalTime{1994, 1, 5, 14, 3, 9});
  horasafe::testing::CaptureConsole console;
  horasafe::testing::FakeWaiter waiter;
  const auto no_line = [](int) { return std::make_unique<horasafe::NoLine>(); };
  horasafe::DoorContext door(KeptInScratch(horasafe::fuzzing::SplitArguments(data, size)), clock, console, no_line,
                             &waiter);
  try {
    const InScratch in_scratch;
    if (!horasafe::UsageRequested(door.args)) {
      horasafe::TakeConfigFileOption(door.args, door.SettingsToDecide());
      const auto steps = horasafe::ReadCommandLine(door.args, door.SettingsToDecide());
      door.SettingsDecided();
      horasafe::TakeCommandLineSteps(door, steps);
    }
  } catch (const horasafe::ProgramExit&) {
    // a run mode, an invalid task number: the program would end here
  }
  Require(door.settings.LogFile.size() <= 63, "the log name is cut to 63");
  Require(door.settings.Port >= 0 && door.settings.Port <= 9, "a port is one digit");
  Require(door.settings.UserFile.size() <= 255, "the last-user file name is a text of the system");
  EmptyScratch();
  return 0;
}
