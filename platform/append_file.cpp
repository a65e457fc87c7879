#include "platform/append_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

namespace {

UniqueFd OpenAtEnd(const std::string& path, int extra_flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | extra_flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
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
