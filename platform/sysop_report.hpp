// Reports for the sysop on standard error: a line that cannot be used, the
// reason a file could not be opened, an option the door does not know. Under
// inetd or systemd standard error is the journal; at the console it is the
// sysop's terminal, which may be in raw mode, so each line ends CR LF.
#pragma once

#include <string>
#include <string_view>

namespace horasafe {

// One line on standard error, whole, in one write: "HoraSafe: ", the text as
// Printable (util/text.hpp) shows it, CR LF, so that no report can move the
// cursor, ring or change a terminal's mode.
void ReportToSysop(std::string_view text);

// The system's text for an error number, with a small first letter, as it
// stands in the middle of a report ("no such file or directory").
std::string ErrorText(int error);

// Why a data or text file could not be opened, from the error number: "is a
// folder", "is a pipe or a socket, not a file" or "is a device, not a file"
// for what stands under its name instead of a file (see OpenPlainFile), else
// ErrorText ("permission denied").
std::string OpenFailureText(int error);

// Why a file could not be opened, as a report on standard error after the
// screen's own: "HoraSafe: `Lastus02.Bbs' cannot be opened: no such file or
// directory"; for a symbolic link to nothing, "...: is a symbolic link to
// shared/Bank.Dat that cannot be followed: no such file or directory".
void ReportOpenFailure(std::string_view name, int error);

}  // namespace horasafe
