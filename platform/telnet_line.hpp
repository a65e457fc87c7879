// A caller's line over a socket that speaks telnet, as telnet BBS hosts hand
// it to their doors. At the start of the call the door offers to echo and to
// suppress go-aheads both ways, which puts a telnet client into character
// mode: each key goes out as it is typed, and only the door echoes it. A host
// that has made that agreement with the client itself hands over a line on
// which the door offers nothing and takes the agreement as made. Either way
// the door takes the telnet commands out of what the caller sends, answers
// requests for options, and escapes its own 0xFF bytes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/descriptor_line.hpp"
#include "platform/telnet_options.hpp"

namespace horasafe {

// How the options stand when the door takes the line.
enum class TelnetStart {
  // Nothing is agreed: the door makes its offers.
  Offer,
  // The host agreed with the client that the door's side echoes and
  // suppresses go-aheads and that the client suppresses its go-aheads: the
  // door offers nothing, and a client's late answer to the host's offers is
  // an agreement already made, which needs no reply.
  AgreedByHost,
};

// What a telnet peer sends, as the characters typed: commands (IAC and what
// belongs to it, a subnegotiation up to its IAC SE included) are dropped,
// IAC IAC is one 0xFF, and CR NUL, CR LF and LF alone (a raw TCP client's
// line end) are each one CR. WILL, WONT, DO and DONT go to the option
// negotiation, whose answers wait in the receiver until they are taken. The
// state carries over from one piece of input to the next.
class TelnetReceiver {
 public:
  explicit TelnetReceiver(TelnetStart start = TelnetStart::Offer);

  // The door's offers at the start of a call: WILL ECHO, WILL
  // SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, each only as far as it is not
  // already agreed (none of them after the host's agreement).
  std::string Open();
  void Take(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters);
  // The answers owed to the peer so far, to be sent as they are.
  std::string TakeReplies() { return std::exchange(replies_, std::string()); }

 private:
  enum class State { Data, AfterCr, Command, Option, Sub, SubCommand };
  void TakeData(unsigned char b, std::deque<unsigned char>& characters);
  void TakeCommand(unsigned char b, std::deque<unsigned char>& characters);

  State state_ = State::Data;
  unsigned char verb_ = 0;  // the WILL, WONT, DO or DONT whose option comes next
  TelnetOptions options_;
  std::string replies_;
};

// The door's characters as telnet sends them: every 0xFF doubled.
std::string TelnetWire(std::string_view characters);

class TelnetLine : public DescriptorLine {
 public:
  explicit TelnetLine(int fd, TelnetStart start = TelnetStart::Offer)
      : DescriptorLine(fd, fd, Carrier::Peer), receiver_(start) {}

  // Makes the door's offers (those not yet agreed), once per call.
  bool Initialise() override;

 protected:
  void Received(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters) override;
  std::string ToWire(std::string_view characters) override { return TelnetWire(characters); }

 private:
  TelnetReceiver receiver_;
  bool opened_ = false;
};

}  // namespace horasafe
