#include "zivara/zivara_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/program_exit.hpp"
#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "util/text.hpp"
#include "util/time_texts.hpp"

namespace horasafe::zivara {

namespace {

// Errors of a positioned read or write that mean the file pointer could not
// be set at all: the handle is not a seekable file, or the offset is invalid.
bool IsPositioningError(int error) { return error == ESPIPE || error == EINVAL || error == EOVERFLOW; }

[[noreturn]] void ReportAndEnd(ZivaraContext& run, const std::string& text) {
  run.out.Write(std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + text + std::string(kLineEnd));
  throw ProgramExit{1};
}

[[noreturn]] void MovingPointerFailed(ZivaraContext& run, int handle) {
  ReportAndEnd(run, " ERROR: Moving Pointer (Handle # " + Decimal(handle) + ")");
}

constexpr std::size_t kBankBlockRecords = 1024;

int OpenForAppend(const std::string& path, bool create) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string ZivaraStamp(const Clock& clock) { return LogStamp(clock.Now()).substr(0, 15); }

std::string FinishLine(const Clock& clock) {
  return "+ " + ZivaraStamp(clock) + " BANK MANAGER " + std::string(ZivaraVersion) + "   --  Finished.";
}

int OpenUserFile(ZivaraContext& run, std::string_view name) {
  const std::string passed = Cut(name, kUserFileNameLimit);
  if (const auto fd = OpenReadWrite(passed)) return *fd;
  run.out.Write(std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + " ERROR: Opening File ` " + passed + "'." +
                std::string(kLineEnd));
  run.out.Write(FinishLine(run.clock) + std::string(kLineEnd));
  throw ProgramExit{1};
}

void CloseUserFile(ZivaraContext& run, int handle) {
  if (CloseDescriptor(handle)) return;
  ReportAndEnd(run, " ERROR: Closing file (Handle # " + Decimal(handle) + ")");
}

bool ReadUserRecordAt(ZivaraContext& run, int handle, UserRecord& buffer, std::int64_t offset) {
  if (offset < 0) MovingPointerFailed(run, handle);
  const std::size_t size = std::min(run.UserRecordSize, UserRecord::capacity());
  const long n = ReadAtPosition(handle, buffer.data(), size, offset);
  if (n < 0 && IsPositioningError(errno)) MovingPointerFailed(run, handle);
  return n < 0 || static_cast<std::size_t>(n) < run.UserRecordSize;
}

void WriteUserRecordAt(ZivaraContext& run, int handle, const UserRecord& buffer, std::int64_t offset) {
  if (offset < 0) MovingPointerFailed(run, handle);
  const std::size_t size = std::min(run.UserRecordSize, UserRecord::capacity());
  const long n = WriteAtPosition(handle, buffer.data(), size, offset);
  if (n >= 0) return;
  if (IsPositioningError(errno)) MovingPointerFailed(run, handle);
  ReportAndEnd(run, " ERROR: Writing to file. (Handle # " + Decimal(handle) + ")");
}

LogAppendFile::~LogAppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogAppendFile::WriteLine(std::string_view text) {
  pending_.append(text);
  pending_.append(kLineEnd);
}

void LogAppendFile::Close() {
  // The lines of one event go out in one write, then the file is closed, so
  // the log is never held open between events.
  int error = WriteAll(fd_, pending_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw RunTimeIoError(kDiskWriteError, std::string("writing to the log: ") + std::strerror(error));
}

std::optional<LogAppendFile> OpenLogForAppend(ZivaraContext& run, LogVariant variant) {
  const std::string path = ResolveDosName(run.options.LogFile);
  // An existing log is opened at its end and never truncated; a missing one
  // is created empty.
  bool creating = false;
  int fd = OpenForAppend(path, false);
  if (fd < 0 && errno == ENOENT) {
    creating = true;
    fd = OpenForAppend(path, true);
  }
  if (fd >= 0) return LogAppendFile(fd);
  if (variant == LogVariant::Reporting) {
    run.out.Write(std::string(kLineEnd) + std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + " ERROR: `" +
                  ProperCase(run.options.LogFile) + (creating ? "', Can't be created." : "', Can't be appended."));
    run.options.LogFile.clear();
  }
  return std::nullopt;
}

std::optional<BankDataFile> BankDataFile::Open(std::string_view name) {
  if (const auto fd = OpenReadWrite(name)) return BankDataFile(*fd, std::string(name));
  return std::nullopt;
}

BankDataFile::~BankDataFile() {
  if (fd_ >= 0) ::close(fd_);
}

void BankDataFile::Fail(int number, const char* doing, int error) const {
  throw RunTimeIoError(number, std::string(doing) + " the bank data file " + name_ + ": " + std::strerror(error));
}

std::vector<BankRecord> BankDataFile::ReadFrom(std::int64_t first) {
  std::vector<BankRecord> records;
  std::vector<std::uint8_t> block(kBankBlockRecords * kBankRecordSize);
  for (std::int64_t position = first * static_cast<std::int64_t>(kBankRecordSize);;) {
    const long n = ReadAtPosition(fd_, block.data(), block.size(), position);
    if (n < 0) Fail(kDiskReadError, "reading", errno);
    const std::size_t whole = static_cast<std::size_t>(n) / kBankRecordSize;
    for (std::size_t r = 0; r < whole; ++r) {
      records.emplace_back();
      std::memcpy(records.back().data(), block.data() + r * kBankRecordSize, kBankRecordSize);
    }
    if (static_cast<std::size_t>(n) < block.size()) return records;
    position += n;
  }
}

bool BankDataFile::ReadRecord(std::int64_t index, BankRecord& record) {
  const long n = ReadAtPosition(fd_, record.data(), kBankRecordSize, index * static_cast<std::int64_t>(kBankRecordSize));
  if (n < 0) Fail(kDiskReadError, "reading", errno);
  return n == static_cast<long>(kBankRecordSize);
}

void BankDataFile::WriteRecord(std::int64_t index, const BankRecord& record) {
  const long n =
      WriteAtPosition(fd_, record.data(), kBankRecordSize, index * static_cast<std::int64_t>(kBankRecordSize));
  if (n != static_cast<long>(kBankRecordSize)) Fail(kDiskWriteError, "writing", n < 0 ? errno : EIO);
}

void BankDataFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(kDiskWriteError, "closing", errno);
}

}  // namespace horasafe::zivara
