#include "terminal/output.hpp"

namespace horasafe {

void Terminal::Output(std::string_view text) {
  if (!RemoteActive) {
    console_.Write(text);
    return;
  }
  if (!line_.CarrierDetect()) return;
  line_.Send(text);
  console_.Write(text);
}

}  // namespace horasafe
