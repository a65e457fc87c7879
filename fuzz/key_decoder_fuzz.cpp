// The keys of the local keyboard: the input is what a terminal sends, cut
// into pieces that arrive some milliseconds apart (each piece is led by a
// byte for the pause before it and one for its length).
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/key_decoder.hpp"

using horasafe::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  horasafe::KeyDecoder decoder;
  std::deque<unsigned char> keys;
  auto now = horasafe::KeyDecoder::TimePoint{} + std::chrono::hours(1);
  std::size_t fed = 0;
  while (input.remaining_bytes() > 0) {
    now += std::chrono::milliseconds(input.ConsumeIntegral<std::uint8_t>());
    const std::vector<std::uint8_t> piece = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 24));
    decoder.Feed(piece.data(), piece.size(), now);
    fed += piece.size();
    decoder.Take(keys, now);
  }
  decoder.Take(keys, now + std::chrono::seconds(1));
  Require(!decoder.Holding(), "after a long pause every byte is a key");
  Require(keys.size() <= fed, "no key is made up");
  return 0;
}
