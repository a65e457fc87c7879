#include "zivara/output_sink.hpp"

#include <cstring>

#include "platform/file_handle.hpp"

namespace horasafe::zivara {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

DescriptorSink::~DescriptorSink() {
  // Whatever is left goes out; a failure here has no one left to report to.
  try {
    Flush();
  } catch (const RunTimeIoError&) {
  }
}

void DescriptorSink::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (unbuffered_ || buffer_.size() >= kFlushAt) Flush();
}

void DescriptorSink::Flush() {
  const int error = WriteAll(fd_, buffer_);
  buffer_.clear();
  if (error != 0) {
    throw RunTimeIoError(kDiskWriteError, std::string("writing to standard output: ") + std::strerror(error));
  }
}

}  // namespace horasafe::zivara
