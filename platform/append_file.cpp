#include "platform/append_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "platform/plain_file.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

namespace {

// A pipe, a folder or a device under the log's name is refused: a pipe
// nobody reads would hold the program up at its first line.
UniqueFd OpenAtEnd(const std::string& path, int extra_flags) {
  return OpenPlainFile(path, O_WRONLY | O_APPEND | extra_flags);
}

}  // namespace

AppendFile AppendFile::Open(std::string_view dos_name, OpenResult& result) {
  const std::string path = ResolveDosName(dos_name);
  UniqueFd fd = OpenAtEnd(path, 0);
  result = OpenResult::Opened;
  if (!fd && errno == ENOENT) {
    fd = OpenAtEnd(path, O_CREAT);
    if (!fd) result = OpenResult::CannotCreate;
  } else if (!fd) {
    result = OpenResult::CannotAppend;
  }
  return AppendFile(std::move(fd), std::string(dos_name));
}

void AppendFile::Append(std::string_view bytes) {
  if (const int error = WriteAll(fd_.get(), bytes)) {
    throw RunTimeError(kDiskWriteError, "writing to " + name_ + ": " + std::strerror(error));
  }
}

void AppendFile::Close() {
  if (!fd_) return;
  if (const int error = fd_.Close()) {
    throw RunTimeError(kDiskWriteError, "closing " + name_ + ": " + std::strerror(error));
  }
}

}  // namespace horasafe
