// The serial driver's calls, on the caller's line.
#include "terminal/terminal.hpp"

namespace horasafe {

bool Terminal::CarrierDetect() { return line_.CarrierDetect(); }

bool Terminal::DataReady() { return line_.DataReady(); }

void Terminal::SendChar(char c) { line_.Send(std::string_view(&c, 1)); }

unsigned char Terminal::ReceiveChar() {
  // The driver's receive call would wait for a character; it is made only
  // when one is there.
  if (!line_.DataReady()) return 0;
  return line_.Receive();
}

void Terminal::FlushOutput() { line_.FlushOutput(); }

bool Terminal::FossilInit() { return line_.Initialise(); }

void Terminal::FossilDeinit() { line_.Deinitialise(); }

}  // namespace horasafe
