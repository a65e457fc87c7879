// Where VEDIRA's screen goes: standard output in the program, a string in
// tests. Everything the program shows passes through one sink, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "util/cp437.hpp"

namespace horasafe::zivara {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Hands everything written so far on; a sink that buffers nothing does nothing.
  virtual void Flush() {}
  // The bytes go to a terminal, where a person reads them as they come.
  virtual bool Terminal() const { return false; }
};

// A sink on a file descriptor. It gathers the bytes in a buffer and writes it
// out when it fills, on Flush, or at every write when `unbuffered` (a console
// shows each piece as it comes). The code page 437 characters go in
// `charset`. A failed write stops the run with a run-time error; nothing more
// is written to a sink that failed.
class DescriptorSink : public OutputSink {
 public:
  DescriptorSink(int fd, bool unbuffered, ScreenCharset charset = ScreenCharset::Cp437);
  ~DescriptorSink() override;
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;

  void Write(std::string_view bytes) override;
  void Flush() override;
  bool Terminal() const override { return terminal_; }

 private:
  int fd_;
  bool unbuffered_;
  ScreenCharset charset_;
  bool terminal_;
  bool failed_ = false;
  std::string buffer_;
};

// A sink that keeps everything in a string.
class StringSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace horasafe::zivara
