#include "platform/file_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace horasafe {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A non-blocking pipe whose reading end the test holds.
struct Pipe {
  Pipe() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
      read_end = UniqueFd(ends[0]);
      write_end = UniqueFd(ends[1]);
    }
  }
  UniqueFd read_end;
  UniqueFd write_end;
};

// More than a pipe holds.
const std::string kMany(1 << 20, 'x');

// A descriptor that takes nothing (a full pipe nobody reads) holds the
// writer for the stall limit, not for ever.
TEST(WriteAll, GivesUpOnADescriptorThatTakesNothing) {
  Pipe pipe;
  ASSERT_TRUE(pipe.write_end);
  const auto start = steady_clock::now();
  EXPECT_EQ(WriteAll(pipe.write_end.get(), kMany, milliseconds(50)).error().error, ETIMEDOUT);
  const auto took = steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(50));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The limit counts from the last byte taken: a slow reader that keeps
// taking bytes gets them all, however long the whole write lasts.
TEST(WriteAll, ASlowReaderGetsEveryByte) {
  Pipe pipe;
  ASSERT_TRUE(pipe.write_end);
  const std::string bytes(512 << 10, 'y');  // eight pipes full
  std::size_t received = 0;
  std::atomic<bool> writer_done{false};
  std::thread reader([&] {
    char buffer[16384];
    while (received < bytes.size()) {
      std::this_thread::sleep_for(milliseconds(10));
      const ssize_t n = ::read(pipe.read_end.get(), buffer, sizeof buffer);
      if (n > 0) received += static_cast<std::size_t>(n);
      if (n <= 0 && writer_done) break;  // a writer that gave up sends no more
    }
  });
  EXPECT_TRUE(WriteAll(pipe.write_end.get(), bytes, milliseconds(200)));
  writer_done = true;
  reader.join();
  EXPECT_EQ(received, bytes.size());
}

}  // namespace
}  // namespace horasafe
