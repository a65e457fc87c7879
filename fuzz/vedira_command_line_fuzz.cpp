// VEDIRA's command line: the input is split into arguments, read in the
// switch form or in the older positional form.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.hpp"
#include "zivara/zivara_options.hpp"

using horasafe::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = horasafe::fuzzing::SplitArguments(data, size);
  const auto options = horasafe::zivara::ParseZivaraCommandLine(args);
  bool asks_for_usage = false;
  for (const std::string& arg : args) asks_for_usage = asks_for_usage || arg == "?";
  if (asks_for_usage) Require(!options, "a \"?\" argument asks for the usage screen");
  if (!options) return 0;
  Require(options->UserFile.size() <= horasafe::zivara::kUserFileNameLimit, "the user file name is cut to 63");
  Require(options->BankFile.size() <= 255 && options->LogFile.size() <= 255, "file names are texts of the system");
  Require(!(options->IgnoreAll && options->UseIgnoreList), "@ alone and @file exclude each other");
  return 0;
}
