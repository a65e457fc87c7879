// Bytes for and from a caller's line in the tests of the lines.
#pragma once

#include <cstddef>
#include <string>

#include "platform/line.hpp"

namespace horasafe::testing {

// The bytes of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// Everything the line gives without waiting.
inline std::string Received(Line& line) {
  std::string text;
  while (line.DataReady()) text.push_back(static_cast<char>(line.Receive()));
  return text;
}

}  // namespace horasafe::testing
