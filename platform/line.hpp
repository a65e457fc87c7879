// The caller's line, as the serial driver presents it to the door.
#pragma once

#include <string_view>

namespace horasafe {

class Line {
 public:
  virtual ~Line() = default;
  // The modem reports a carrier: a caller is on the line.
  virtual bool CarrierDetect() = 0;
  // A received character is waiting.
  virtual bool DataReady() = 0;
  // Sends characters in order, waiting until the driver takes them.
  virtual void Send(std::string_view bytes) = 0;
  // The next received character; only called after DataReady.
  virtual unsigned char Receive() = 0;
  // Waits until everything sent has left.
  virtual void FlushOutput() = 0;
  // Prepares the line for the door; false when the driver is not there.
  virtual bool Initialise() = 0;
  // Hands the line back as the host set it up.
  virtual void Deinitialise() = 0;

  // The descriptor that turns readable when something arrives from the
  // caller, so that a wait for input can sleep on it; -1 when there is
  // nothing to wait for (no line, no carrier, or the caller has hung up).
  virtual int WaitDescriptor() { return -1; }
  // The caller's hang-up shows on WaitDescriptor (it turns readable or hung
  // up), so a wait for input that sleeps on it ends by itself when the
  // caller goes; so does a line with no caller to lose. False for a line
  // whose carrier only a look at it tells (a modem's DCD): a wait then looks
  // again every so often.
  virtual bool ReportsHangUp() const { return true; }
  // The line is the program's own standard input and output; the door then
  // has no local screen and no local keyboard.
  virtual bool UsesStandardStreams() const { return false; }
  // The descriptor is this line under another number or open: the same
  // terminal, socket or pipe the line reads or writes (see SameCallerStream),
  // so that whatever is written on it reaches the caller.
  virtual bool SameStreamAs(int /*fd*/) const { return false; }
  // The line is there but its caller has gone: its descriptor is open and
  // the other end has hung up, closed or ended its stream. False for a line
  // with no caller to lose (none, a descriptor that is not open) and for a
  // modem's, whose missing carrier may be a call that never came.
  virtual bool CallerHasHungUp() { return false; }
};

// A port with nothing on it: never a carrier.
class NoLine : public Line {
 public:
  bool CarrierDetect() override { return false; }
  bool DataReady() override { return false; }
  void Send(std::string_view) override {}
  unsigned char Receive() override { return 0; }
  void FlushOutput() override {}
  bool Initialise() override { return false; }
  void Deinitialise() override {}
};

}  // namespace horasafe
