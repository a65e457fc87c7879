// Chooses the caller's line for a serial port number.
#pragma once

#include <memory>

#include "platform/line.hpp"

namespace horasafe {

// The line of FOSSIL port n (0 = COM1).
std::unique_ptr<Line> OpenCallerLine(int fossil_port);

}  // namespace horasafe
