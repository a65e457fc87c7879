#include "door/horasafe.hpp"

#include <cstdio>

#include "door/startup.hpp"
#include "files/program_exit.hpp"

namespace horasafe {

int RunHoraSafe(const std::vector<std::string>& args, const Clock& clock, Console& console, LineOpener open_line) {
  DoorContext door(args, clock, console, std::move(open_line));
  try {
    RunDoor(door);
  } catch (const ProgramExit& exit) {
    return exit.code;
  } catch (const FatalError& error) {
    std::fprintf(stderr, "\r\nHoraSafe: %s\r\n", error.what());
    return kFatalErrorExitCode;
  }
}

}  // namespace horasafe
