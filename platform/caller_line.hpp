// Chooses the caller's line for a serial port number.
//
// FOSSIL port n (COM n+1) is the line named by the environment variable
// HORASAFE_COM<n+1>, or /dev/ttyS<n> when it is not set. A name is one of
//   a device path     a serial port with a modem; the carrier is its DCD
//   fd:<k>            a descriptor the host handed over (a socket or a pty)
//   telnet:<k>        a socket speaking telnet
//   telnet-quiet:<k>  a socket speaking telnet, on which the host has agreed
//                     to echo and to suppress go-aheads with the client
//                     already: the door makes no offers of its own
//   stdio             the caller is on standard input and output
// In place of k, "auto" takes the one connected stream socket among the
// descriptors the door inherited (see InheritedStreamSockets).
// A name that cannot be opened, a descriptor that is not open, and an "auto"
// that finds no socket or several are a line without a carrier.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace horasafe {

// The line of FOSSIL port n (0 = COM1). Also ignores the signals of failed
// writes, so that a caller who has gone is a lost carrier rather than the
// end of the program. Why an "auto" name found no line to use goes to
// standard error as one line, for the sysop.
std::unique_ptr<Line> OpenCallerLine(int fossil_port);

// The name of the line of FOSSIL port n, as above.
std::string CallerLineName(int fossil_port);

// A line and, when an "auto" name found no socket or several, why ("no
// connected stream socket among the inherited descriptors"); empty
// otherwise.
struct NamedLine {
  std::unique_ptr<Line> line;
  std::string problem;
};
NamedLine OpenNamedLine(std::string_view name);

// The line a name stands for.
std::unique_ptr<Line> OpenLineByName(std::string_view name);

}  // namespace horasafe
