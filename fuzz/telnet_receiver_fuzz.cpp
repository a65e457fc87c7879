// What a telnet peer sends: the input cut into pieces (each led by a byte
// for its length), as they come from the socket, through the telnet
// receiver; then the characters the door would send back, through the
// sending side and a fresh receiver.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/telnet_line.hpp"

using horasafe::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  horasafe::TelnetReceiver receiver;
  std::deque<unsigned char> characters;
  std::size_t received = 0;
  while (input.remaining_bytes() > 0) {
    const std::vector<std::uint8_t> piece = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 64));
    receiver.Take(piece.data(), piece.size(), characters);
    received += piece.size();
  }
  Require(characters.size() <= received, "the receiver only takes bytes out");

  // Characters without a CR (whose following NUL or LF telnet swallows)
  // come through the wire unchanged.
  std::string sent;
  for (const unsigned char c : characters) {
    if (c != '\r') sent += static_cast<char>(c);
  }
  const std::string wire = horasafe::TelnetWire(sent);
  horasafe::TelnetReceiver peer;
  std::deque<unsigned char> back;
  peer.Take(reinterpret_cast<const unsigned char*>(wire.data()), wire.size(), back);
  Require(std::string(back.begin(), back.end()) == sent, "what the door sends arrives as it was");
  return 0;
}
