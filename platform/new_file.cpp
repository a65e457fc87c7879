#include "platform/new_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace horasafe {

namespace {

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameLength = 6;
// Names tried before giving up; each one taken already by chance is one in
// 62 to the 6th.
constexpr int kAttempts = 100;

// Random bytes from the kernel; should it have none to give (early in a
// boot), the clock and the process id stand in: the name then is harder to
// foresee only, and the file is created new all the same.
void RandomBytes(std::uint8_t* bytes, std::size_t count) {
  const ssize_t got = ::getrandom(bytes, count, GRND_NONBLOCK);
  if (got == static_cast<ssize_t>(count)) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (static_cast<std::uint64_t>(::getpid()) << 20) ^ ((calls.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull);
  for (std::size_t i = 0; i < count; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    bytes[i] = static_cast<std::uint8_t>(x);
  }
}

}  // namespace

SysResult<NewFile> CreateNewFile(const std::string& prefix, mode_t mode) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::uint8_t random[kNameLength];
    RandomBytes(random, sizeof random);
    std::string path = prefix + ".";
    for (const std::uint8_t byte : random) path += kNameChars[byte % (sizeof kNameChars - 1)];
    // O_EXCL: a name that stands for anything already, a link above all, is
    // not opened; O_NOFOLLOW says the same once more.
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return NewFile{UniqueFd(fd), std::move(path)};
    if (errno != EEXIST) return SysError{errno, "create"};
  }
  return SysError{EEXIST, "create"};
}

}  // namespace horasafe
