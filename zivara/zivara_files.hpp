// VEDIRA's file access: the host's user file by handle and byte offset, the
// bank data file, the log opened for each group of lines, and the time stamp
// and line form of every report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "util/clock.hpp"
#include "zivara/output_sink.hpp"
#include "zivara/zivara_options.hpp"

namespace horasafe::zivara {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kBell = 7;

// The state of one run: where the screen goes, the clock, the options (the
// log name can be emptied on the way) and the user file's record size.
struct ZivaraContext {
  OutputSink& out;
  const Clock& clock;
  ZivaraOptions options;
  std::size_t UserRecordSize = kUserRecordBaseSize;
};

// "05 Mar 09:07:03": day, month name and time of day, 15 characters.
std::string ZivaraStamp(const Clock& clock);
// "+ " + stamp + " BANK MANAGER v2.14.   --  Finished."
std::string FinishLine(const Clock& clock);

// The user file. Every failure they report ends the run (ProgramExit 1).
int OpenUserFile(ZivaraContext& run, std::string_view name);
void CloseUserFile(ZivaraContext& run, int handle);
// Reads UserRecordSize bytes at the offset into the buffer; true when fewer
// arrived (the end of the file, or a read error). Bytes that did not arrive
// keep what the buffer held.
bool ReadUserRecordAt(ZivaraContext& run, int handle, UserRecord& buffer, std::int64_t offset);
void WriteUserRecordAt(ZivaraContext& run, int handle, const UserRecord& buffer, std::int64_t offset);

// The log, opened for appending the lines about one event and closed at once.
class LogAppendFile {
 public:
  explicit LogAppendFile(int fd) : fd_(fd) {}
  LogAppendFile(LogAppendFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LogAppendFile& operator=(LogAppendFile&&) = delete;
  ~LogAppendFile();

  // Adds the text and a line end.
  void WriteLine(std::string_view text);
  void Close();

 private:
  int fd_;
  std::string pending_;
};

enum class LogVariant { Quiet, Reporting };

// Opens run.options.LogFile (not empty) for appending, creating it when it is
// missing and never truncating it. When that fails the quiet variant just
// returns nothing; the reporting variant shows the error (without a line end:
// the caller's line end follows) and empties the log name, so no further log
// line is attempted in the run.
std::optional<LogAppendFile> OpenLogForAppend(ZivaraContext& run, LogVariant variant);

// The bank data file, opened for reading and writing as 64-byte records.
// Every failure after the open is a run-time I/O error.
class BankDataFile {
 public:
  static std::optional<BankDataFile> Open(std::string_view name);
  BankDataFile(BankDataFile&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) { other.fd_ = -1; }
  BankDataFile& operator=(BankDataFile&&) = delete;
  ~BankDataFile();

  // The whole records from record `first` to the end of the file.
  std::vector<BankRecord> ReadFrom(std::int64_t first);
  // Reads record `index` afresh; false when the file no longer holds it.
  bool ReadRecord(std::int64_t index, BankRecord& record);
  // Writes the record in place, as record `index`.
  void WriteRecord(std::int64_t index, const BankRecord& record);
  void Close();

 private:
  BankDataFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  [[noreturn]] void Fail(int number, const char* doing, int error) const;

  int fd_;
  std::string name_;
};

}  // namespace horasafe::zivara
