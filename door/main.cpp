// HoraSafe: the time-bank door, and the sysop's local bank manager.
#include <string>
#include <vector>

#include "door/horasafe.hpp"
#include "platform/caller_line.hpp"
#include "platform/local_console.hpp"
#include "platform/locale_charset.hpp"
#include "platform/system_clock.hpp"
#include "platform/write_signals.hpp"

int main(int argc, char** argv) {
  // A caller who has gone, or a log past the size limit, is a failed write
  // the door deals with, not the end of the program.
  horasafe::IgnoreWriteSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  horasafe::SystemClock clock;
  // The locale's character set, read once: the local screen and standard
  // error show the code page 437 characters in it.
  horasafe::LocalConsole console(horasafe::CharsetOfEnvironment());
  return horasafe::RunHoraSafe(args, clock, console, horasafe::OpenCallerLine);
}
