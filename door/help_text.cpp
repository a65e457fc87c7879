// The help text: the sysop's help file shown a screen at a time, with the
// More prompt between screens and a non-stop mode.
#include <cctype>

#include "door/session.hpp"
#include "platform/sysop_report.hpp"
#include "platform/text_file.hpp"
#include "util/text.hpp"

namespace horasafe {

Session::MoreAnswer Session::MorePrompt() {
  Terminal& terminal = door_.terminal();
  door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
  Out("\n" + C(4) + " More [Y,n,=] " + C(2) + "? " + C(1));
  switch (terminal.WaitForAcceptedKey(AnyKey(), CallerLimits())) {
    case WaitEnd::TimedOut: return MoreAnswer::TimedOut;
    case WaitEnd::CarrierLost:
    case WaitEnd::NoMoreKeys: return MoreAnswer::CarrierLost;  // the console hung up
    default: break;
  }
  switch (UpperChar(terminal.Key[0])) {
    case 'Y':
    case kEnter: Out("Y"); return MoreAnswer::Go;
    case 'N': Out("N"); return MoreAnswer::Stop;
    case '=': Out("=" + C(5) + " Press any Key to Stop."); return MoreAnswer::NonStop;
    default: return MoreAnswer::Go;
  }
}

PassEnd Session::HelpText() {
  Terminal& terminal = door_.terminal();
  door_.log.WriteLogLine('+', "BNK  " + AccountName() + " - is displaying the HELP file.");
  Out(C(7) + "\n\n\r");
  bool non_stop = false;
  bool ended_at_prompt = false;  // by N, or by an idle caller at the More prompt
  int lines_on_screen = 1;
  const int height = Caller().ScreenHeight();
  // A help file that has gone since the start shows as an empty one: the
  // caller's visit goes on.
  SysResult<TextFileReader> reader = TextFileReader::Open(door_.settings.HelpFile);
  if (!reader) EndIfAmbiguous(door_.settings.HelpFile, reader.error().error);
  if (reader) {
    while (const std::optional<std::string> line = reader->ReadLine()) {
      Out(*line + "\n\r");
      ++lines_on_screen;
      if (non_stop) {
        terminal.GetKey();
        if (!terminal.Key.empty()) {
          non_stop = false;
          lines_on_screen = 99;  // the More prompt follows at once
        }
      }
      if (CarrierGone()) break;
      if (non_stop || lines_on_screen <= height - 2) continue;
      lines_on_screen = 1;
      const MoreAnswer answer = MorePrompt();
      if (answer == MoreAnswer::Stop || answer == MoreAnswer::TimedOut) {
        ended_at_prompt = true;
        break;
      }
      if (answer == MoreAnswer::CarrierLost) break;
      non_stop = answer == MoreAnswer::NonStop;
      Out(C(7) + "\n\n\r");
    }
  }
  if (!ended_at_prompt) {
    Out("\n" + C(4) + " Press " + C(6) + "ENTER" + C(4) + " to continue. " + C(5));
    door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
    terminal.WaitForAcceptedKey(AnyKey(), WaitLimits::Caller(door_.timing, 2 * door_.settings.Inactivity));
  }
  // An idle caller at the help text does not end the session.
  return PassEnd::Aborted;
}

}  // namespace horasafe
