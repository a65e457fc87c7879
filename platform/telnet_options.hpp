// Telnet option negotiation by the Q method of RFC 1143: for each option the
// state of our side (what we WILL) and of theirs (what they WILL, as we DO),
// each NO, YES, WANTNO or WANTYES with a queue bit, so that a peer that
// agrees again, refuses, or asks for an option of its own never sets off a
// loop of answers: an answer goes out only when the state calls for one.
#pragma once

#include <array>
#include <bitset>
#include <initializer_list>
#include <string>

namespace horasafe {

namespace telnet {
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;  // subnegotiation begins
inline constexpr unsigned char kSe = 240;  // subnegotiation ends

inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kSuppressGoAhead = 3;
}  // namespace telnet

enum class OptionState : unsigned char { No, Yes, WantNo, WantYes };

// Whose side of an option: ours is asked for with WILL and WONT and answered
// with DO and DONT; theirs the other way round.
enum class OptionSide : unsigned char { Ours, Theirs };

class TelnetOptions {
 public:
  // The options our side may have on, and those their side may: a request
  // for any other is refused.
  TelnetOptions(std::initializer_list<unsigned char> ours, std::initializer_list<unsigned char> theirs);

  // Asks for an option on one side to be on (or off); the bytes to send, if
  // any (nothing when it already is, or is being asked for).
  std::string Ask(OptionSide side, unsigned char option, bool on);
  // The answer, if any, to a WILL, WONT, DO or DONT received for an option.
  std::string Received(unsigned char verb, unsigned char option);
  // Takes an option on one side as on without a word on the wire, as agreed
  // before the door took the line (by the host that handed it over). Only an
  // option the side may have.
  void Agreed(OptionSide side, unsigned char option);

  OptionState State(OptionSide side, unsigned char option) const;
  // An opposite request waits for the answer to the one under way.
  bool Queued(OptionSide side, unsigned char option) const;

 private:
  // One side of one option. Value-initialised: NO with nothing queued.
  struct Entry {
    OptionState state;
    bool queued;
  };
  using Table = std::array<Entry, 256>;

  Table& TableOf(OptionSide side) { return side == OptionSide::Ours ? ours_ : theirs_; }
  const Table& TableOf(OptionSide side) const { return side == OptionSide::Ours ? ours_ : theirs_; }
  bool Allowed(OptionSide side, unsigned char option) const;
  std::string AskOn(OptionSide side, unsigned char option);
  std::string AskOff(OptionSide side, unsigned char option);
  std::string ReceivedOn(OptionSide side, unsigned char option);
  std::string ReceivedOff(OptionSide side, unsigned char option);

  Table ours_{};
  Table theirs_{};
  std::bitset<256> ours_allowed_;
  std::bitset<256> theirs_allowed_;
};

// The three bytes of a negotiation command: IAC, the verb, the option.
std::string TelnetCommand(unsigned char verb, unsigned char option);

}  // namespace horasafe
