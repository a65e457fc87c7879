/*
 * Hands out a text file line by line from a buffer that is refilled in blocks. ReadLine takes
 * characters at pos_ and calls Fill once they are used up. Fill sets at_end_ at the end of the
 * file or after a failed read, and from then on reads no more.
 */
#include "platform/text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_handle.hpp"

namespace horasafe {

namespace {
constexpr std::size_t kReadBlock = 16384;
constexpr char kCtrlZ = 0x1A;

SysResult<UniqueFd> OpenForReading(std::string_view dos_name) { return OpenExisting(dos_name, O_RDONLY); }
}  // namespace

SysResult<TextFileReader> TextFileReader::Open(std::string_view dos_name, std::size_t line_limit) {
  SysResult<UniqueFd> fd = OpenForReading(dos_name);
  if (!fd) return fd.error();
  return TextFileReader(std::move(*fd), line_limit);
}

bool TextFileReader::Fill() {
  if (at_end_) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  char block[kReadBlock];
  ssize_t n;
  do {
    n = ::read(fd_.get(), block, sizeof block);
  } while (n < 0 && errno == EINTR);
  if (n < 0) read_error_ = errno;
  if (n <= 0) {
    at_end_ = true;
    return false;
  }
  buffer_.append(block, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> TextFileReader::ReadLine() {
  std::string line;
  bool any = false;
  for (;;) {
    if (pos_ >= buffer_.size() && !Fill()) {
      if (read_error_ != 0) return std::nullopt;
      break;
    }
    const char c = buffer_[pos_];
    if (c == kCtrlZ) {
      // Later calls then find an empty buffer and a Fill that refuses, so the bytes after the
      // Ctrl-Z never show.
      at_end_ = true;
      buffer_.clear();
      pos_ = 0;
      break;
    }
    ++pos_;
    any = true;
    if (c == '\n') break;
    if (line.size() <= line_limit_) line += c;  // one beyond the limit, to see a CR before LF
  }
  // An empty line has used up its LF and is returned as an empty string.
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With a limit of 255, 255 characters and a CR lose the CR and are whole; 256 characters are
  // cut.
  last_line_cut_ = line.size() > line_limit_;
  if (last_line_cut_) line.resize(line_limit_);
  return line;
}

bool CanOpenForReading(std::string_view dos_name) { return static_cast<bool>(OpenForReading(dos_name)); }

}  // namespace horasafe
