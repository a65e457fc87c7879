// VEDIRA's command line: the switch form and the older positional form, and
// the usage screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zivara/output_sink.hpp"

namespace horasafe::zivara {

// "v2.14" and the sharp s of code page 437.
inline constexpr std::string_view ZivaraVersion = "v2.14\xE1";

inline constexpr std::size_t kUserFileNameLimit = 63;

struct ZivaraOptions {
  std::string BankFile = "horasafe.dat";
  std::string UserFile = "User.Bbs";  // at most 63 characters
  std::string LogFile;                // empty: no log
  std::string IgnoreFile;
  // The folder of the host's ACTIVExx.BBS and last-user files; empty: the
  // current folder.
  std::string HostFolder;
  // The host's IPC folder, where it keeps IPCxx.BBS from a caller's connect
  // on; nothing: the folder "ipc" in the host's folder, and an empty one the
  // current folder.
  std::optional<std::string> IpcFolder;
  bool UseIgnoreList = false;
  bool IgnoreAll = false;
  bool Refund = false;
};

// What a command line asks for: a run with its options, the usage screen
// (a "?" argument anywhere, "--help" as Linux programs take it, "-h" in the
// positional form, or a bank file named "?"), or the version line
// ("--version").
enum class ZivaraRequest { Run, Usage, Version };

struct ZivaraCommandLine {
  ZivaraRequest request;
  ZivaraOptions options;  // for a run
  // For the sysop, on standard error: each argument of the switch form that
  // fits no option ("`-x' is not an option; see VEDIRA ?"); it is ignored.
  std::vector<std::string> reports;
};

// Reads the arguments after the program name in order; the first "?",
// "--help" or "--version" among them decides at once. "-h" asks for the
// usage screen in the positional form, where it would otherwise name a bank
// data file; in the switch form it is an argument that fits no option.
ZivaraCommandLine ParseZivaraCommandLine(const std::vector<std::string>& args);

// The usage screen; its last line has no line end.
std::string ZivaraUsageText();
void ShowZivaraUsage(OutputSink& out);

// The version line of "--version", for scripts and packagers.
std::string ZivaraVersionLine();

}  // namespace horasafe::zivara
