#include "platform/caller_line.hpp"

namespace horasafe {

std::unique_ptr<Line> OpenCallerLine(int /*fossil_port*/) {
  // Serial, descriptor and telnet lines come with the terminal work; until
  // then every port answers "no carrier" and the door runs locally.
  return std::make_unique<NoLine>();
}

}  // namespace horasafe
