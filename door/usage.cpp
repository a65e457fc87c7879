#include "door/usage.hpp"

#include "config/defaults.hpp"
#include "config/settings.hpp"

namespace horasafe {

void ShowUsage(Console& console, const std::vector<std::string>& args) {
  std::string screen = "\r\n";
  if (UsageRequested(args)) screen += std::string(" HoraSafe  ") + kVersionText + "\r\n\r\n";
  screen +=
      " Usage:  HoraSafe /C<filename> /T<#> /P<#> /NL /E /L<filename> /D# ?\r\n"
      "\r\n"
      " /C<filename>       - name of configuration file to use. HORASAFE.CFG\r\n"
      " /T<#>              - Maximus task number to use.  /t2 = LASTUS02.BBS\r\n"
      " /P<#>              - COMM port to use (COM1 = /p1, COM2 = /p2, etc)\r\n"
      " /NL                - turns off any LOGFILE options found in .CFG\r\n"
      " /E                 - start up in LOCAL BANK MANAGER (editor) mode.\r\n"
      " /L<filename>       - `filename' overrides .CFG HoraLog option. must\r\n"
      "                    - come before any /D# parameter.\r\n"
      " /D#                - Purge Accounts older than # days. Return to DOS.\r\n"
      " ?                  - shows this brief help screen.\r\n"
      "\r\n"
      " You can call up HoraSafe from your MENUS.CTL by adding:\r\n"
      "\r\n"
      " ReRead Xtern_Run C:\\Max\\HoraSafe.Exe <options>   Normal \"$)Time Bank\"\r\n"
      "\r\n"
      " You can also call HoraSafe up from a BBS file like this:\r\n"
      "\r\n"
      " [Xtern_Run]@C:\\Max\\HoraSafe.Exe <options>\r\n"
      "\r\n"
      "            ^ Tells Maximus to re-read the LASTUS??.BBS upon reloading.\r\n"
      "\r\n"
      " NOTE: This program will not work as an External Error Level Exit.";
  // The screen's last line has no line end of its own; on a terminal one
  // follows, so that the shell's prompt stands on a line after it.
  if (console.ScreenIsTerminal()) screen += "\r\n";
  console.Write(screen);
}

void ShowVersion(Console& console) { console.Write(std::string("HoraSafe ") + kVersionText + "\n"); }

}  // namespace horasafe
