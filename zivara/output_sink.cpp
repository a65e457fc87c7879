#include "zivara/output_sink.hpp"

#include <cstring>

#include "platform/file_handle.hpp"
#include "util/program_exit.hpp"

namespace horasafe::zivara {

namespace {
constexpr std::size_t kFlushAt = std::size_t{64} * 1024;
}

DescriptorSink::~DescriptorSink() {
  // Whatever is left goes out; a failure here has no one left to report to.
  if (!failed_) static_cast<void>(WriteAll(fd_, buffer_));
}

void DescriptorSink::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (unbuffered_ || buffer_.size() >= kFlushAt) Flush();
}

void DescriptorSink::Flush() {
  if (failed_) return;
  const SysStatus written = WriteAll(fd_, buffer_);
  buffer_.clear();
  if (!written) {
    failed_ = true;
    throw RunTimeError(kDiskWriteError,
                       std::string("writing to standard output: ") + std::strerror(written.error().error));
  }
}

}  // namespace horasafe::zivara
