/*
 * Runs a caller's telnet bytes through a state machine that sorts typed characters from commands,
 * and doubles 0xFF bytes on the way out. TelnetLine hands each piece of input to its receiver,
 * which appends characters to the queue and gathers option answers in replies_; the line sends
 * those once the whole piece is taken. State and verb persist between pieces, so a command may be
 * split anywhere.
 */
#include "platform/telnet_line.hpp"

namespace horasafe {

namespace {
constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
}  // namespace

// The door echoes and suppresses go-aheads; the caller may suppress its
// go-aheads. Any other option, on either side, is refused.
TelnetReceiver::TelnetReceiver(TelnetStart start)
    : options_({telnet::kEcho, telnet::kSuppressGoAhead}, {telnet::kSuppressGoAhead}) {
  if (start != TelnetStart::AgreedByHost) return;
  options_.Agreed(OptionSide::Ours, telnet::kEcho);
  options_.Agreed(OptionSide::Ours, telnet::kSuppressGoAhead);
  options_.Agreed(OptionSide::Theirs, telnet::kSuppressGoAhead);
}

std::string TelnetReceiver::Open() {
  return options_.Ask(OptionSide::Ours, telnet::kEcho, true) +
         options_.Ask(OptionSide::Ours, telnet::kSuppressGoAhead, true) +
         options_.Ask(OptionSide::Theirs, telnet::kSuppressGoAhead, true);
}

void TelnetReceiver::Take(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    switch (state_) {
      case State::AfterCr:
        // Back to Data first, since TakeData may itself set the next state: CR CR LF gives two
        // CRs, the second CR again waiting for its LF.
        state_ = State::Data;
        if (b == 0 || b == kLf) break;  // the second byte of a telnet line end
        TakeData(b, characters);
        break;
      case State::Data: TakeData(b, characters); break;
      case State::Command: TakeCommand(b, characters); break;
      case State::Option:
        replies_ += options_.Received(verb_, b);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == telnet::kIac) state_ = State::SubCommand;
        break;
      // Only IAC SE ends the skipping; IAC IAC is data inside the subnegotiation.
      case State::SubCommand: state_ = b == telnet::kSe ? State::Data : State::Sub; break;
    }
  }
}

void TelnetReceiver::TakeData(unsigned char b, std::deque<unsigned char>& characters) {
  if (b == telnet::kIac) {
    state_ = State::Command;
    return;
  }
  // A raw TCP client (netcat) ends a line with LF alone: Enter as well.
  characters.push_back(b == kLf ? kCr : b);
  // Tests the byte received, not the one stored, so LF LF counts as two Enters.
  if (b == kCr) state_ = State::AfterCr;
}

void TelnetReceiver::TakeCommand(unsigned char b, std::deque<unsigned char>& characters) {
  if (b == telnet::kIac) {
    characters.push_back(telnet::kIac);
    state_ = State::Data;
  } else if (b >= telnet::kWill) {
    // IAC (255) was handled above, so only 251 to 254 arrive here.
    verb_ = b;
    state_ = State::Option;
  } else if (b == telnet::kSb) {
    state_ = State::Sub;
  } else {
    state_ = State::Data;  // a two-byte command (NOP, GA, AYT, ...)
  }
}

std::string TelnetWire(std::string_view characters) {
  std::string wire;
  wire.reserve(characters.size());
  for (const char c : characters) {
    wire.push_back(c);
    // Where char is signed, 0xFF reads as -1 and would never equal 255 without the cast.
    if (static_cast<unsigned char>(c) == telnet::kIac) wire.push_back(static_cast<char>(telnet::kIac));
  }
  return wire;
}

bool TelnetLine::Initialise() {
  if (!DescriptorLine::Initialise()) return false;
  // Asking twice would repeat an offer the peer had refused, as a refusal returns the option to
  // No.
  if (!opened_) SendWire(receiver_.Open());
  opened_ = true;
  return true;
}

void TelnetLine::Received(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters) {
  receiver_.Take(bytes, count, characters);
  SendWire(receiver_.TakeReplies());
}

}  // namespace horasafe
