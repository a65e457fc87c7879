// A caller's line over a socket that speaks telnet, as telnet BBS hosts hand
// it to their doors: the host has done the negotiation; the door only takes
// the telnet commands out of what the caller sends and escapes its own 0xFF
// bytes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/descriptor_line.hpp"

namespace horasafe {

// What a telnet peer sends, as the characters typed: commands (IAC and what
// belongs to it, a subnegotiation up to its IAC SE included) are dropped,
// IAC IAC is one 0xFF, and CR NUL and CR LF are one CR. The state carries
// over from one piece of input to the next.
class TelnetReceiver {
 public:
  void Take(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters);

 private:
  enum class State { Data, AfterCr, Command, Option, Sub, SubCommand };
  State state_ = State::Data;
};

// The door's characters as telnet sends them: every 0xFF doubled.
std::string TelnetWire(std::string_view characters);

class TelnetLine : public DescriptorLine {
 public:
  explicit TelnetLine(int fd) : DescriptorLine(fd, fd, Carrier::Peer) {}

 protected:
  void Received(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters) override {
    receiver_.Take(bytes, count, characters);
  }
  std::string ToWire(std::string_view characters) override { return TelnetWire(characters); }

 private:
  TelnetReceiver receiver_;
};

}  // namespace horasafe
