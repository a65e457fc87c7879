// One run of VEDIRA, from the command line to the exit code.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "files/bank_file.hpp"
#include "util/clock.hpp"
#include "zivara/output_sink.hpp"

namespace horasafe::zivara {

// Runs VEDIRA with the arguments after the program name: the screen goes to
// `out`, the report of a run-time I/O error to `errors`. Returns the exit code.
// A test may wait less for the bank data file's lock.
int RunZivara(const std::vector<std::string>& args, const Clock& clock, OutputSink& out, OutputSink& errors,
              std::chrono::milliseconds bank_lock_wait = kBankLockWait);

}  // namespace horasafe::zivara
