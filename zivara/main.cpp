// VEDIRA: applies the day's bank transactions to the host's user file.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/locale_charset.hpp"
#include "platform/system_clock.hpp"
#include "platform/write_signals.hpp"
#include "zivara/output_sink.hpp"
#include "zivara/zivara_run.hpp"

int main(int argc, char** argv) {
  // A closed pipe on standard output or a log past the size limit is a
  // write error the run reports, not the end of the program.
  horasafe::IgnoreWriteSignals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  horasafe::SystemClock clock;
  // A terminal shows the code page 437 characters in the locale's character
  // set; a file or a pipe (a cron job's log, a script) gets the bytes as
  // they are, the report as it always was.
  const horasafe::ScreenCharset locale = horasafe::CharsetOfEnvironment();
  const auto shown = [locale](int fd) { return isatty(fd) == 1 ? locale : horasafe::ScreenCharset::Cp437; };
  horasafe::zivara::DescriptorSink out(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1, shown(STDOUT_FILENO));
  horasafe::zivara::DescriptorSink errors(STDERR_FILENO, true, shown(STDERR_FILENO));
  return horasafe::zivara::RunZivara(args, clock, out, errors);
}
