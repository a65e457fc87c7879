// A text file written only at its end: the door's log and VEDIRA's. A file
// that does not exist is created empty; an existing one is never truncated.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys_result.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe {

class AppendFile {
 public:
  // What an Open that failed was doing: making the file that did not exist.
  // A file that is there but cannot be written fails as an "open".
  static constexpr char kCreating[] = "create";

  AppendFile() = default;

  // Opens the DOS-named file for appending, or gives the error that stopped it.
  static SysResult<AppendFile> Open(std::string_view dos_name);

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
