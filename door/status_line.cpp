// The title line of every pass and of the session's end, and the status line
// with the caller's time figures.
#include "door/session.hpp"
#include "door/title_line.hpp"
#include "util/text.hpp"

namespace horasafe {

std::string Session::Title() {
  return TitleLine(door_.screen, "", DateTimeMiddle(door_.screen, door_.timing.DateTimeText()), "\n\r");
}

// The minutes of this call are added back to the time online today, which
// the start-up took them out of.
void Session::StatusLine(bool in_pass) {
  const UserRecord& caller = Caller();
  const std::int16_t half_minutes = door_.flags.OnlineHalfMinutes;
  const std::int32_t on_today = caller.TimeOnToday() + half_minutes / 2;
  const std::string remaining = Decimal(caller.TimeRemaining());
  const std::string balance = Decimal(pass_.Account.Balance());
  std::string text;
  if (half_minutes > 0 || caller.TimeOnToday() > 0) {
    text = " " + C(6) + Decimal(on_today) + C(4) + " Min. OnToday, " + " " + C(6) + remaining + C(4) +
           " Min. Remain.  " + C(6) + balance + C(4) + " Min. on Account.";
  } else if (half_minutes == 0 && caller.TimeOnToday() == 0) {
    text = " " + C(6) + remaining + C(4) + " Minutes Remain.  " + C(6) + balance + C(4) + " Minutes on Account.";
  }
  if (in_pass && pass_.CallerAccountLimit != 0) {
    text += " ( Maximum " + C(7) + Decimal(pass_.CallerAccountLimit) + C(4) + " Min.)";
  }
  Out(text + "\n\n\r");
}

}  // namespace horasafe
