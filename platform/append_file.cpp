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
SysResult<UniqueFd> OpenAtEnd(const std::string& path, int extra_flags) {
  return OpenPlainFile(path, O_WRONLY | O_APPEND | extra_flags);
}

}  // namespace

SysResult<AppendFile> AppendFile::Open(std::string_view dos_name) {
  const SysResult<std::string> resolved = ResolveDosName(dos_name);
  if (!resolved) return resolved.error();
  const std::string& path = *resolved;
  SysResult<UniqueFd> fd = OpenAtEnd(path, 0);
  if (!fd && fd.error().error == ENOENT) {
    fd = OpenAtEnd(path, O_CREAT);
    if (!fd) return SysError{fd.error().error, kCreating};
  }
  if (!fd) return fd.error();
  return AppendFile(std::move(*fd), std::string(dos_name));
}

void AppendFile::Append(std::string_view bytes) {
  if (const SysStatus written = WriteAll(fd_.get(), bytes); !written) {
    throw RunTimeError(kDiskWriteError, "writing to " + name_ + ": " + std::strerror(written.error().error));
  }
}

void AppendFile::Close() {
  if (!fd_) return;
  if (const SysStatus closed = fd_.Close(); !closed) {
    throw RunTimeError(kDiskWriteError, "closing " + name_ + ": " + std::strerror(closed.error().error));
  }
}

}  // namespace horasafe
