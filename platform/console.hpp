// The local screen and keyboard of the machine the door runs on.
#pragma once

#include <string_view>

namespace horasafe {

class Console {
 public:
  virtual ~Console() = default;
  // Writes bytes to the local screen unchanged (escape sequences included).
  virtual void Write(std::string_view bytes) = 0;
  // A key is waiting at the local keyboard (DOS input status).
  virtual bool KeyWaiting() = 0;
  // Reads one key without echo; an extended key reads as 0 and then its scan
  // code. Only called after KeyWaiting.
  virtual unsigned char ReadKey() = 0;
};

}  // namespace horasafe
