// What a call on the system gives back: the value asked for, or the error
// number of the call that failed with what was being done. The error number
// travels with the result, so nothing called between the failure and its
// report (a destructor's close, a line in the log) can change it, as it can
// change errno.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace horasafe {

struct SysError {
  int error = 0;           // the errno of the call that failed; never 0 in a failure
  const char* doing = "";  // what was being done: "open", "read", "seek", "lock"...

  // The failure came while doing that: a caller that reports one step
  // otherwise than the others ("seek": the file pointer could not be moved).
  bool During(std::string_view what) const { return what == doing; }
};

template <class T>
class [[nodiscard]] SysResult {
 public:
  SysResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  SysResult(SysError error) : error_(error) {}      // NOLINT(google-explicit-constructor)

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The value; asking a failure for one is a mistake of the program, which
  // throws std::bad_optional_access.
  T& value() & { return value_.value(); }
  const T& value() const& { return value_.value(); }
  T&& value() && { return std::move(value_).value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Why the call failed; error 0 when it worked.
  const SysError& error() const { return error_; }

 private:
  std::optional<T> value_;
  SysError error_;
};

// A call that gives no value: it worked, or it failed with an error.
template <>
class [[nodiscard]] SysResult<void> {
 public:
  SysResult() = default;
  SysResult(SysError error) : error_(error), failed_(true) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Why the call failed; error 0 when it worked.
  const SysError& error() const { return error_; }

 private:
  SysError error_;
  bool failed_ = false;
};

using SysStatus = SysResult<void>;

}  // namespace horasafe
