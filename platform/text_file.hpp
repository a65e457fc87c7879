// Text files as the sysop writes them: a line ends at LF or CR LF, a Ctrl-Z
// ends the file. Lines longer than the reader's limit are cut and the rest of
// the line is skipped. A read that fails ends the lines too, but is no end of
// the file: the reader keeps its error, for the caller to tell the two apart
// (a configuration or a list cut short by a disk error would silently lose
// its last lines).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys_result.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe {

class TextFileReader {
 public:
  // Opens a DOS-named file for reading; an "open" error when it cannot be
  // opened (see OpenPlainFile).
  static SysResult<TextFileReader> Open(std::string_view dos_name, std::size_t line_limit = 255);
  TextFileReader(TextFileReader&&) = default;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // The next line without its line end; nothing at the end of the file or
  // once a read has failed (a line the failure cut off is not given).
  std::optional<std::string> ReadLine();
  // The error number of the read that failed; 0 while none has.
  int ReadError() const { return read_error_; }
  // The line ReadLine gave last was longer than the limit and was cut.
  bool LastLineCut() const { return last_line_cut_; }

 private:
  TextFileReader(UniqueFd fd, std::size_t line_limit) : fd_(std::move(fd)), line_limit_(line_limit) {}
  bool Fill();

  UniqueFd fd_;
  std::size_t line_limit_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
  int read_error_ = 0;
  bool last_line_cut_ = false;
};

// True when the DOS-named file can be opened for reading.
bool CanOpenForReading(std::string_view dos_name);

}  // namespace horasafe
