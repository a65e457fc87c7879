#include "platform/telnet_line.hpp"

namespace horasafe {

namespace {
constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;    // subnegotiation begins
constexpr unsigned char kSe = 240;    // subnegotiation ends
constexpr unsigned char kWill = 251;  // WILL, WONT, DO, DONT: 251 to 254, then an option byte
constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
}  // namespace

void TelnetReceiver::Take(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        if (b == 0 || b == kLf) break;  // the second byte of a telnet line end
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Command;
        } else {
          characters.push_back(b);
          if (b == kCr) state_ = State::AfterCr;
        }
        break;
      case State::Command:
        if (b == kIac) {
          characters.push_back(kIac);
          state_ = State::Data;
        } else if (b >= kWill) {
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // a two-byte command (NOP, GA, AYT, ...)
        }
        break;
      case State::Option: state_ = State::Data; break;
      case State::Sub:
        if (b == kIac) state_ = State::SubCommand;
        break;
      case State::SubCommand: state_ = b == kSe ? State::Data : State::Sub; break;
    }
  }
}

std::string TelnetWire(std::string_view characters) {
  std::string wire;
  wire.reserve(characters.size());
  for (const char c : characters) {
    wire.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) wire.push_back(static_cast<char>(kIac));
  }
  return wire;
}

}  // namespace horasafe
