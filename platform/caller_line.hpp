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
//   none              no line: the call is local, at the console
// In place of k, "auto" takes the one connected stream socket among the
// descriptors the door inherited (see InheritedStreamSockets).
//
// A name that is none of these, a device that cannot be opened, a
// descriptor that is not open and an "auto" that finds no socket or several
// give a port with nothing on it, and say why: the sysop named a line the
// caller cannot be reached on. Only /dev/ttyS<n>, the port's line when no
// name is given, may be missing without a word, as a DOS machine may have
// no modem on COM1.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace horasafe {

// A line, the name it was opened by, and why a line the sysop named cannot
// be used ("not a line name", "descriptor 7 is not open", "no such file or
// directory"); the problem is empty when the line can be used, or when no
// line was asked for.
struct NamedLine {
  NamedLine() = default;
  // A line to use (or a port with nothing on it), with nothing to say.
  template <std::derived_from<Line> L>
  NamedLine(std::unique_ptr<L> opened) : line(std::move(opened)) {}  // NOLINT(google-explicit-constructor)
  NamedLine(std::unique_ptr<Line> opened, std::string why) : line(std::move(opened)), problem(std::move(why)) {}

  std::unique_ptr<Line> line;
  std::string name;
  std::string problem;
};

// The line of FOSSIL port n (0 = COM1), with its name and, when the sysop
// named it and it cannot be used, why. Also ignores the signals of failed
// writes, so that a caller who has gone is a lost carrier rather than the
// end of the program.
NamedLine OpenCallerLine(int fossil_port);

// The environment variable that names the line of FOSSIL port n:
// HORASAFE_COM1 for port 0.
inline constexpr std::string_view kCallerLineVariablePrefix = "HORASAFE_COM";
std::string CallerLineVariable(int fossil_port);

// The name of the line of FOSSIL port n, as above.
std::string CallerLineName(int fossil_port);

// The line of FOSSIL port n will be the door's own standard input or output
// (stdio, or fd:0 and telnet:0 from inetd or systemd), told from its name
// without opening it: the local screen is the caller's then.
bool CallerLineTakesStandardStreams(int fossil_port);

// Standard error is the caller's line: the same terminal, socket or pipe the
// line reads or writes (see SameCallerStream), as on a host that hands the
// door the caller's terminal as all three standard streams, or under inetd.
// Whatever the door writes there reaches the caller.
bool StandardErrorIsTheLine(const Line& line);

// The same for the line of FOSSIL port n before it is opened, told from its
// name: for stdio, for a descriptor the host handed over by number (fd:<k>,
// telnet:<k>, telnet-quiet:<k>) and for the one socket "auto" takes. A
// device is not opened for the question: its line is never standard error
// before it is attached, nor is a name that gives no line.
bool StandardErrorIsTheNamedLine(int fossil_port);

// The line a name stands for, and why it cannot be used when it cannot.
NamedLine OpenNamedLine(std::string_view name);

// The line a name stands for.
std::unique_ptr<Line> OpenLineByName(std::string_view name);

}  // namespace horasafe
