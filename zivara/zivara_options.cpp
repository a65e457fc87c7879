#include "zivara/zivara_options.hpp"

#include <utility>

#include "util/text.hpp"

namespace horasafe::zivara {

namespace {

bool StartsASwitch(std::string_view arg) { return !arg.empty() && (arg[0] == '/' || arg[0] == '@'); }

// Takes one argument into the options; false when it fits none of them.
bool TakeArgument(const std::string& arg, ZivaraOptions& options) {
  const std::string head = UpperCase(Cut(arg, 2));
  if (head == "/B") options.BankFile = From(arg, 2);
  if (head == "/U") options.UserFile = Cut(From(arg, 2), kUserFileNameLimit);
  if (head == "/L") options.LogFile = From(arg, 2);
  if (head == "/A") options.HostFolder = From(arg, 2);
  if (head == "/I") options.IpcFolder = From(arg, 2);
  const bool folder_or_file = head == "/B" || head == "/U" || head == "/L" || head == "/A" || head == "/I";
  if (!arg.empty() && arg[0] == '$') options.Refund = true;
  if (!arg.empty() && arg[0] == '@') {
    if (arg.size() == 1) {
      options.IgnoreAll = true;
      options.UseIgnoreList = false;
    } else {
      options.IgnoreFile = From(arg, 1);
      options.UseIgnoreList = true;
      options.IgnoreAll = false;
    }
  }
  return folder_or_file || (!arg.empty() && (arg[0] == '$' || arg[0] == '@'));
}

}  // namespace

ZivaraCommandLine ParseZivaraCommandLine(const std::vector<std::string>& args) {
  ZivaraOptions options;
  std::vector<std::string> reports;
  bool switch_form = false;
  for (const std::string& raw : args) switch_form = switch_form || StartsASwitch(Cut(raw, kMaxText));
  for (const std::string& raw : args) {
    const std::string arg = Cut(raw, kMaxText);
    if (arg == "?" || arg == "--help") return {ZivaraRequest::Usage, {}, {}};
    // No bank data file is named -h: in the positional form it is the
    // sysop asking how VEDIRA is called.
    if (arg == "-h" && !switch_form) return {ZivaraRequest::Usage, {}, {}};
    if (arg == "--version") return {ZivaraRequest::Version, {}, {}};
    // An empty argument (a batch file's parameter left out) names nothing.
    if (!TakeArgument(arg, options) && switch_form && !arg.empty()) {
      std::string report(1, '`');
      reports.push_back(report.append(Printable(Cut(arg, 63))).append("' is not an option; see VEDIRA ?"));
    }
  }
  if (!switch_form) {
    // The older form: bank file, user file and log file by their places.
    if (args.size() > 0 && !args[0].empty()) options.BankFile = Cut(args[0], kMaxText);
    if (args.size() > 1 && !args[1].empty()) options.UserFile = Cut(args[1], kUserFileNameLimit);
    if (args.size() > 2 && !args[2].empty()) options.LogFile = Cut(args[2], kMaxText);
  }
  if (options.BankFile == "?") return {ZivaraRequest::Usage, {}, {}};
  return {ZivaraRequest::Run, std::move(options), std::move(reports)};
}

std::string ZivaraUsageText() {
  const std::string lines[] = {
      "",
      " VEDIRA " + std::string(ZivaraVersion) + " a HoraSafe utility. Adjusts TimeOnToday.",
      "",
      " Usage: VEDIRA /B<bankfile> /U<userfile> /L<logfile> @<textfile> $",
      "",
      " /B<bankfile>  = path/filename of the  HoraSafe  data file.",
      "                 defaults to HORASAFE.DAT",
      " /U<userfile>  = path/filename  of the  Maximus USER  file.",
      "                 defaults to USER.BBS",
      " /L<logfile>   = path/filename of a Maximus CBCS style log",
      "                 file NO default.",
      " @             = global function NOT to subtract withdrawal",
      "                 from User's TimeOn Today.",
      " @[textfile]   = Check TEXTFILE for a list of user names to",
      "                 apply the @ option.",
      " $             = REFUND unused withdrawal amounts if TimeOn",
      "                 Today is less than withdrawal amount.",
      "",
      " Note: the v1.02  commandline \"Zivara <bankfile> <userfile> <logfile>\"",
      "       is still valid, but to access the new IGNORE withdrawal option",
      "       or the REFUND option requires you specify the correct switches.",
      "",
      " eg: \"Zivara @zivara.bad /lmax.log $\" look up bad names in zivara.bad,",
      "      if match found then IGNORE withdrawal, log good users in max.log.",
      "      Refund unused withdrawal, use defaults for \"/B\" and \"/U\".",
  };
  std::string text;
  for (const std::string& line : lines) {
    if (&line != &lines[0]) text += "\r\n";
    text += line;
  }
  return text;
}

void ShowZivaraUsage(OutputSink& out) {
  out.Write(ZivaraUsageText());
  // The screen's last line has no line end of its own; on a terminal one
  // follows, so that the shell's prompt stands on a line after it.
  if (out.Terminal()) out.Write("\r\n");
}

std::string ZivaraVersionLine() {
  std::string line = "VEDIRA ";
  line += ZivaraVersion;
  line += '\n';
  return line;
}

}  // namespace horasafe::zivara
