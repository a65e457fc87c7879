// A telnet host on the loopback address, as a telnet BBS host hands a line
// to its doors: for each caller who connects it starts the door in the
// board's folder with the caller's socket as descriptor 3 and
// HORASAFE_COM1=telnet:3, standard input from /dev/null (no local keyboard)
// and this program's standard output and error as the door's local screen.
// hstelnetd serves the tests and the demo with it, horasafe-testcall a
// sysop's test call. Only 127.0.0.1 is served: a test door is no door for the
// network.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace horasafe {

struct LoopbackListener {
  UniqueFd socket;
  int port = 0;  // the one the kernel picked for port 0
};

// Listens on 127.0.0.1 at the port (0: one the kernel picks); nothing, with
// errno set, when that cannot be done.
std::optional<LoopbackListener> ListenOnLoopback(int port);

struct DoorCommand {
  std::string folder;             // the door runs in it
  std::vector<std::string> argv;  // the program, by a path that holds from the folder, and its arguments
};

// In a child process: goes to the door's folder, names the caller's line in
// HORASAFE_COM1 and becomes the door. Ends the child with exit code 127 when
// that cannot be done.
[[noreturn]] void ExecDoor(const DoorCommand& door, const char* line_name);

// Serves callers one after another as they connect, `calls` of them (0: no
// limit), each door running beside the others; between connections it asks
// `stop` whether to give up waiting (a signal arriving ends the wait at
// once, when it interrupts system calls). Then it waits for the doors that
// still run. Each door's start and end are reported on standard error.
// Returns 0 when every door ended with exit code 0; otherwise the exit code
// of the last door that did not (128 + the signal of one that was killed, 1
// for one that could not be started).
int ServeCallers(const UniqueFd& listener, const DoorCommand& door, int calls, const std::function<bool()>& stop);

}  // namespace horasafe
