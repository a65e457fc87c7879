/*
 * Gathers the screen's bytes in a buffer and writes them to the descriptor in large pieces, or at
 * once when unbuffered, until a write fails and ends the run.
 */
#include "zivara/output_sink.hpp"

#include <unistd.h>

#include <cstring>

#include "platform/file_handle.hpp"
#include "util/program_exit.hpp"

namespace horasafe::zivara {

namespace {
constexpr std::size_t kFlushAt = std::size_t{64} * 1024;
}

DescriptorSink::DescriptorSink(int fd, bool unbuffered, ScreenCharset charset)
    : fd_(fd), unbuffered_(unbuffered), charset_(charset), terminal_(isatty(fd) == 1) {}

// Calls WriteAll and not Flush, which can throw: an exception leaving a destructor ends the
// program.
DescriptorSink::~DescriptorSink() {
  // Whatever is left goes out; a failure here has no one left to report to.
  if (!failed_) static_cast<void>(WriteAll(fd_, buffer_));
}

void DescriptorSink::Write(std::string_view bytes) {
  if (charset_ == ScreenCharset::Cp437) {
    buffer_.append(bytes);
  } else {
    buffer_.append(ForScreen(bytes, charset_));
  }
  if (unbuffered_ || buffer_.size() >= kFlushAt) Flush();
}

void DescriptorSink::Flush() {
  if (failed_) return;
  const SysStatus written = WriteAll(fd_, buffer_);
  buffer_.clear();
  if (!written) {
    // Set before the throw, so that the destructor does not write again.
    failed_ = true;
    throw RunTimeError(kDiskWriteError,
                       std::string("writing to standard output: ") + std::strerror(written.error().error));
  }
}

}  // namespace horasafe::zivara
