// A text file written only at its end: the door's log and VEDIRA's. A file
// that does not exist is created empty; an existing one is never truncated.
#pragma once

#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace horasafe {

class AppendFile {
 public:
  enum class OpenResult {
    Opened,
    CannotCreate,  // the file did not exist and could not be made
    CannotAppend,  // the file is there but cannot be written
  };

  AppendFile() = default;

  // Opens the DOS-named file for appending; an AppendFile that is not open
  // when that fails, and the reason in `result`.
  [[nodiscard]] static AppendFile Open(std::string_view dos_name, OpenResult& result);

  bool IsOpen() const { return static_cast<bool>(fd_); }
  // Adds all the bytes at the end; a failed write stops the program with a
  // run-time error that names the file.
  void Append(std::string_view bytes);
  // Closes the file; a failure stops the program as a failed write does.
  void Close();

 private:
  AppendFile(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

  UniqueFd fd_;
  std::string name_;
};

}  // namespace horasafe
