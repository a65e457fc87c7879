// The caller's socket among the descriptors the door inherited, for a host
// that hands the caller over at a number of its own choosing: today's
// Maximus on Linux passes it at whatever number is free in the host, so no
// fixed fd:<k> fits every call.
#pragma once

#include <vector>

namespace horasafe {

// The descriptors above standard error that came with the program and are
// connected stream sockets, in ascending order. Several descriptors of one
// socket count as one, at the lowest number.
//
// A descriptor came with the program when its close-on-exec flag is clear:
// the door, and the C library under it, open each descriptor of their own
// close-on-exec (the log, the configuration, the bank data file, a serial
// device), and a descriptor that had the flag was closed as the program
// started. So nothing the door opened before its line is taken for the
// caller, whatever it is.
std::vector<int> InheritedStreamSockets();

// The descriptor is open and came with the program (as above): one the host
// handed over, not one the door opened itself.
bool CameWithTheProgram(int fd);

}  // namespace horasafe
