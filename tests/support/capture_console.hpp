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
  // A keyboard whose end has come once its keys are read (standard input a
  // file), when the test says so.
  bool KeyboardEnded() override { return ends && keys.empty(); }
  // A terminal that has hung up once its keys are read, when the test says so.
  bool HungUp() override { return hangs_up && keys.empty(); }

  std::string screen;
  std::deque<char> keys;
  bool ends = false;
  bool hangs_up = false;
};

}  // namespace horasafe::testing
