// The one owner of a file descriptor: it closes the descriptor when it goes,
// so nothing leaks when a failure unwinds. Moving hands the descriptor on.
#pragma once

#include <utility>

#include "platform/sys_result.hpp"

namespace horasafe {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor (if any), whatever the outcome.
  void Reset();
  // Closes the descriptor, with the error when that failed ("close"); the
  // owner is empty afterwards either way.
  SysStatus Close();

 private:
  int fd_ = -1;
};

}  // namespace horasafe
