// The caller's line over descriptors: a socket or pty the host handed over,
// the program's standard streams, or a serial device the door opened.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/line.hpp"
#include "platform/terminal_mode.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe {

// The descriptor is the program's standard input or output under another
// name (fd:0 or telnet:0 from inetd, a connection handed over on standard
// input): the local screen and keyboard are the caller's then, so the door
// must not use them as well.
bool SharesStandardStreams(int fd);

// The two descriptors are one stream a caller can be on: the same terminal
// (the same device, whatever name or open it came by), the same socket or the
// same pipe. A file, /dev/null or another device is no caller's stream, even
// when both name it.
bool SameCallerStream(int a, int b);

class DescriptorLine : public Line {
 public:
  enum class Carrier {
    // The carrier is the other end itself: there while the descriptor is
    // open and the peer has neither hung up nor closed; once lost, it stays
    // lost.
    Peer,
    // The carrier is the modem's DCD signal on a serial device.
    Modem,
  };

  // Descriptors of the host's (in_fd and out_fd may be the same one): the
  // line uses them and leaves them open at its end.
  DescriptorLine(int in_fd, int out_fd, Carrier carrier, bool standard_streams = false);
  // A descriptor the door opened itself: the line owns it and closes it.
  DescriptorLine(UniqueFd fd, Carrier carrier);
  ~DescriptorLine() override;
  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;

  bool CarrierDetect() override;
  bool DataReady() override;
  // Writes the whole text with as few system calls as the descriptor allows.
  // A caller who takes nothing for the stall limit counts as gone, as after
  // a hang-up: the carrier is lost and nothing more is sent.
  void Send(std::string_view bytes) override;
  unsigned char Receive() override;
  void FlushOutput() override;
  // A tty line is put in raw mode; false when its mode cannot be set or the
  // descriptor is not open.
  bool Initialise() override;
  void Deinitialise() override;
  int WaitDescriptor() override;
  // A peer's hang-up or close shows on its descriptor; a modem's carrier is
  // a signal of the port, which a wait does not see.
  bool ReportsHangUp() const override { return carrier_ == Carrier::Peer; }
  bool UsesStandardStreams() const override { return standard_streams_; }
  bool SameStreamAs(int fd) const override;
  // A peer's line whose descriptors were open when the line was made and on
  // which the carrier has gone.
  bool CallerHasHungUp() override;
  // How long a write may wait for a line that takes nothing (a test's is short).
  void SetStallLimit(std::chrono::milliseconds limit) { stall_limit_ = limit; }

 protected:
  // Turns bytes received into the characters the door reads; the plain line
  // takes them as they are, but for the end of a line: CR, CR LF (the LF in
  // this or a later read) and LF alone are each one CR, the Enter key.
  virtual void Received(const unsigned char* bytes, std::size_t count, std::deque<unsigned char>& characters);
  // The bytes that carry the door's characters to the caller.
  virtual std::string ToWire(std::string_view characters);
  // Writes bytes as they are, such as a protocol's own commands; nothing
  // once the peer has gone.
  void SendWire(std::string_view wire);

 private:
  // Reads what has arrived, without waiting.
  void ReadAvailable();
  void Lost();

  UniqueFd owned_;
  int in_;
  int out_;
  Carrier carrier_;
  bool standard_streams_;
  bool in_socket_ = false;
  bool out_socket_ = false;
  std::chrono::milliseconds stall_limit_;
  bool hung_up_ = false;       // the other end has gone (a modem's: it took nothing for the stall limit)
  bool opened_ = false;        // the descriptors were open when the line was made
  bool carrier_seen_ = false;  // Modem: DCD at the last test
  bool after_cr_ = false;      // the last byte received was a CR
  std::deque<unsigned char> received_;
  TerminalMode mode_;
};

}  // namespace horasafe
