#include "zivara/output_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      buffer_.clear();
      throw RunTimeIoError(kDiskWriteError, std::string("writing to standard output: ") + std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

}  // namespace horasafe::zivara
