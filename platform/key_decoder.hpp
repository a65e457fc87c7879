// Turns what a terminal sends into the keys of the DOS keyboard: an ordinary
// byte is the key itself; the escape sequences of the cursor and function
// keys become 0 followed by the key's scan code, as DOS reads an extended key.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "platform/console.hpp"

namespace horasafe {

class KeyDecoder {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // How long the rest of a sequence may take to follow its ESC; an ESC with
  // nothing after it for that long is the ESC key. A terminal at the local
  // keyboard sends a key's whole sequence at once.
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  explicit KeyDecoder(std::chrono::milliseconds escape_wait = kEscapeWait) : escape_wait_(escape_wait) {}

  // Bytes read from the terminal at the moment now.
  void Feed(const unsigned char* bytes, std::size_t count, TimePoint now);
  // Moves every key that is complete at the moment now to the end of keys.
  void Take(std::deque<unsigned char>& keys, TimePoint now);
  // Bytes of an unfinished sequence are still held back.
  bool Holding() const { return !pending_.empty(); }
  // While Holding: the moment the held bytes stop waiting for the rest of
  // their sequence, when Take makes their ESC the ESC key.
  TimePoint HeldUntil() const { return last_byte_ + escape_wait_; }

 private:
  std::chrono::milliseconds escape_wait_;
  std::string pending_;
  TimePoint last_byte_{};
};

}  // namespace horasafe
