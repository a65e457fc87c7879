#include "files/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/program_exit.hpp"
#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "util/text.hpp"

namespace horasafe {

Log::~Log() {
  if (fd_ >= 0) ::close(fd_);
}

void Log::OpenLog() {
  const std::string path = ResolveDosName(file_);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    enabled_ = false;
    return;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  line_open_ = false;
}

void Log::Append(std::string_view bytes) {
  if (fd_ < 0) return;
  if (const int error = WriteAll(fd_, bytes)) {
    throw FatalError("cannot write to the log file " + file_ + ": " + std::strerror(error));
  }
}

void Log::FinishOpenLine() {
  // A line begun in pieces is ended before any other line, so two lines
  // never run into one.
  if (line_open_) {
    line_open_ = false;
    Append("\r\n");
  }
}

void Log::WriteLogLine(char mark, std::string_view text) {
  if (!enabled_) return;
  FinishOpenLine();
  Append(std::string(1, mark) + " " + timing_.LogStamp() + std::string(text) + "\r\n");
}

void Log::BeginLine(char mark, std::string_view text) {
  if (!enabled_) return;
  FinishOpenLine();
  Append(std::string(1, mark) + " " + timing_.LogStamp() + std::string(text));
  line_open_ = true;
}

void Log::ContinueLine(std::string_view text) {
  if (!enabled_ || !line_open_) return;
  Append(text);
}

void Log::EndLine(std::string_view text) {
  if (!enabled_ || !line_open_) return;
  line_open_ = false;
  Append(std::string(text) + "\r\n");
}

void Log::CloseLog() {
  FinishOpenLine();
  // The base name of the log, after its folders ("\\" or "/").
  const std::string upper = UpperCase(From(file_, DirectoryPart(file_).size()));
  const bool hosts_own_log = upper.rfind("MAX", 0) == 0 && upper.rfind("HORA", 0) != 0;
  if (!hosts_own_log) Append("\r\n");
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void Terminate(Log& log, int code) {
  if (log.enabled()) {
    if (code != 0) log.WriteLogLine('!', "BNK  HoraSafe Abnormal Termination.");
    log.CloseLog();
  }
  throw ProgramExit{code};
}

}  // namespace horasafe
