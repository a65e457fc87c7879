#include "door/horasafe.hpp"

#include <cstdio>

#include "door/startup.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

int RunHoraSafe(const std::vector<std::string>& args, const Clock& clock, Console& console, LineOpener open_line,
                Waiter* waiter, std::chrono::milliseconds bank_lock_wait) {
  DoorContext door(args, clock, console, std::move(open_line), waiter);
  door.BankLockWait = bank_lock_wait;
  try {
    RunDoor(door);
    return 0;
  } catch (const ProgramExit& exit) {
    if (!exit.report().empty()) std::fprintf(stderr, "\r\nHoraSafe: %s\r\n", exit.report().c_str());
    return exit.code();
  }
}

}  // namespace horasafe
