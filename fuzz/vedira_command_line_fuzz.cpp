// VEDIRA's command line: the input is split into arguments, read in the
// switch form or in the older positional form.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.hpp"
#include "zivara/zivara_options.hpp"

using horasafe::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using horasafe::zivara::ZivaraRequest;
  const std::vector<std::string> args = horasafe::fuzzing::SplitArguments(data, size);
  const horasafe::zivara::ZivaraCommandLine line = horasafe::zivara::ParseZivaraCommandLine(args);
  // The first "?", "--help" or "--version" decides, and "-h" in the
  // positional form.
  bool switch_form = false;
  for (const std::string& arg : args) switch_form = switch_form || (!arg.empty() && (arg[0] == '/' || arg[0] == '@'));
  ZivaraRequest asked = ZivaraRequest::Run;
  for (const std::string& arg : args) {
    if (arg == "?" || arg == "--help" || arg == "--version" || (arg == "-h" && !switch_form)) {
      asked = arg == "--version" ? ZivaraRequest::Version : ZivaraRequest::Usage;
      break;
    }
  }
  // A bank file named "?" asks for the usage screen too.
  if (asked != ZivaraRequest::Run) Require(line.request == asked, "the first of ?, --help, -h and --version decides");
  Require(asked == ZivaraRequest::Version || line.request != ZivaraRequest::Version, "only --version asks for it");
  if (line.request != ZivaraRequest::Run) return 0;
  const horasafe::zivara::ZivaraOptions& options = line.options;
  Require(options.UserFile.size() <= horasafe::zivara::kUserFileNameLimit, "the user file name is cut to 63");
  Require(options.BankFile.size() <= 255 && options.LogFile.size() <= 255, "file names are texts of the system");
  Require(!(options.IgnoreAll && options.UseIgnoreList), "@ alone and @file exclude each other");
  return 0;
}
