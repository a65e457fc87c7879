// Every text for the caller goes through Output: it is mirrored on the local
// screen and sent to the caller's line.
#pragma once

#include <string_view>

#include "platform/console.hpp"
#include "platform/line.hpp"

namespace horasafe {

class Terminal {
 public:
  Terminal(Console& console, Line& line) : console_(console), line_(line) {}

  void Output(std::string_view text);

  Console& console() { return console_; }
  Line& line() { return line_; }

  bool RemoteActive = false;  // a caller is on the line
  bool AvatarMode = false;    // the line copy gets AVATAR colour codes

 private:
  Console& console_;
  Line& line_;
};

}  // namespace horasafe
