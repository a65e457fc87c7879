// Where VEDIRA's screen goes: standard output in the program, a string in
// tests. Everything the program shows passes through one sink, byte for byte.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace horasafe::zivara {

// An I/O failure no report of the program covers (the bank data file after it
// was opened, standard output, the log once it is open): the run stops with a
// run-time error report and the error number as its exit code.
class RunTimeIoError : public std::runtime_error {
 public:
  RunTimeIoError(int number, const std::string& what) : std::runtime_error(what), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Hands everything written so far on; a sink that buffers nothing does nothing.
  virtual void Flush() {}
};

// A sink on a file descriptor. It gathers the bytes in a buffer and writes it
// out when it fills, on Flush, or at every write when `unbuffered` (a console
// shows each piece as it comes). A failed write throws RunTimeIoError.
class DescriptorSink : public OutputSink {
 public:
  DescriptorSink(int fd, bool unbuffered) : fd_(fd), unbuffered_(unbuffered) {}
  ~DescriptorSink() override;
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;

  void Write(std::string_view bytes) override;
  void Flush() override;

 private:
  int fd_;
  bool unbuffered_;
  std::string buffer_;
};

// A sink that keeps everything in a string.
class StringSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace horasafe::zivara
