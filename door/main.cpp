// HoraSafe: the time-bank door, and the sysop's local bank manager.
#include <string>
#include <vector>

#include "door/horasafe.hpp"
#include "platform/caller_line.hpp"
#include "platform/local_console.hpp"
#include "platform/system_clock.hpp"
#include "platform/write_signals.hpp"

int main(int argc, char** argv) {
  // A caller who has gone, or a log past the size limit, is a failed write
  // the door deals with, not the end of the program.
  horasafe::IgnoreWriteSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  horasafe::SystemClock clock;
  horasafe::LocalConsole console;
  return horasafe::RunHoraSafe(args, clock, console, horasafe::OpenCallerLine);
}
