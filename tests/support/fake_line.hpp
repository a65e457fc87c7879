// A caller's line whose carrier, driver and received characters are the
// test's, and which records every call the door makes of it.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.hpp"

namespace horasafe::testing {

class FakeLine : public Line {
 public:
  bool CarrierDetect() override {
    ++calls;
    return carrier;
  }
  bool DataReady() override {
    ++calls;
    return !incoming.empty();
  }
  void Send(std::string_view bytes) override {
    ++calls;
    sends.emplace_back(bytes);
  }
  unsigned char Receive() override {
    ++calls;
    ++receives;
    if (incoming.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(incoming.front());
    incoming.pop_front();
    return c;
  }
  void FlushOutput() override {
    ++calls;
    ++flushes;
  }
  bool Initialise() override {
    ++calls;
    ++initialised;
    return driver_present;
  }
  void Deinitialise() override {
    ++calls;
    ++deinitialised;
  }
  bool ReportsHangUp() const override { return reports_hang_up; }

  // Characters the caller types.
  void Type(std::string_view text) { incoming.insert(incoming.end(), text.begin(), text.end()); }
  // Everything sent, joined.
  std::string sent() const {
    std::string all;
    for (const std::string& s : sends) all += s;
    return all;
  }

  bool carrier = true;
  bool driver_present = true;
  bool reports_hang_up = true;  // false: a modem's line, whose carrier only a look tells
  std::deque<char> incoming;
  std::vector<std::string> sends;  // one entry per Send call
  int calls = 0;                   // every call of the driver
  int receives = 0;
  int flushes = 0;
  int initialised = 0;
  int deinitialised = 0;
};

}  // namespace horasafe::testing
