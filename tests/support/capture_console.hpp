// A console whose screen is a string and whose keyboard is a queue of keys.
#pragma once

#include <deque>
#include <string>

#include "platform/console.hpp"

namespace horasafe::testing {

class CaptureConsole : public Console {
 public:
  void Write(std::string_view bytes) override { screen.append(bytes); }
  bool KeyWaiting() override { return !keys.empty(); }
  unsigned char ReadKey() override {
    const unsigned char c = static_cast<unsigned char>(keys.front());
    keys.pop_front();
    return c;
  }
  void Type(const std::string& text) { keys.insert(keys.end(), text.begin(), text.end()); }

  std::string screen;
  std::deque<char> keys;
};

}  // namespace horasafe::testing
