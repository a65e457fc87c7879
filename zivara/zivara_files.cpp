#include "zivara/zivara_files.hpp"

#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "util/time_texts.hpp"

namespace horasafe::zivara {

namespace {

[[noreturn]] void ReportAndEnd(ZivaraContext& run, const std::string& text) {
  run.out.Write(std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + text + std::string(kLineEnd));
  throw ProgramExit(1);
}

[[noreturn]] void MovingPointerFailed(ZivaraContext& run, int handle) {
  ReportAndEnd(run, " ERROR: Moving Pointer (Handle # " + Decimal(handle) + ")");
}

// The bytes of a record: UserRecordSize, which the record buffer always holds.
std::size_t RecordBytes(const ZivaraContext& run) { return std::min(run.UserRecordSize, UserRecord::capacity()); }

}  // namespace

void SysopErrors::Tell(std::string_view text) {
  screen_.Flush();
  errors_.Write("VEDIRA: " + Printable(text) + "\n");
  errors_.Flush();
}

void SysopErrors::TellOnce(std::string_view kind, std::string_view text) {
  if (!told_.emplace(kind).second) return;
  Tell(text);
}

void TellSysop(const ZivaraContext& run, std::string_view text) {
  if (run.errors != nullptr) run.errors->Tell(text);
}

std::string ZivaraStamp(const Clock& clock) { return LogStamp(clock.Now()).substr(0, 15); }

std::string FinishLine(const Clock& clock) {
  return "+ " + ZivaraStamp(clock) + " BANK MANAGER " + std::string(ZivaraVersion) + "   --  Finished.";
}

UniqueFd OpenUserFile(ZivaraContext& run, std::string_view name) {
  const std::string passed = Cut(name, kUserFileNameLimit);
  SysResult<UniqueFd> fd = OpenReadWrite(passed);
  if (fd) return std::move(*fd);
  run.out.Write(std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + " ERROR: Opening File ` " + passed + "'." +
                std::string(kLineEnd));
  run.out.Write(FinishLine(run.clock) + std::string(kLineEnd));
  TellSysop(run, OpenFailureReport(passed, fd.error().error));
  throw ProgramExit(1);
}

void CloseUserFile(ZivaraContext& run, UniqueFd handle) {
  const int number = handle.get();
  if (handle.Close()) return;
  ReportAndEnd(run, " ERROR: Closing file (Handle # " + Decimal(number) + ")");
}

ReadResult ReadUserRecordAt(ZivaraContext& run, int handle, UserRecord& buffer, std::int64_t offset) {
  const SysResult<ReadResult> read = ReadRecordAt(handle, buffer.data(), RecordBytes(run), offset);
  if (read) return *read;
  if (read.error().During(kPositioning)) MovingPointerFailed(run, handle);
  ReportReadFailure(run, run.options.UserFile, read.error().error);
}

void ReportReadFailure(ZivaraContext& run, std::string_view name, int error) {
  ReportAndEnd(run, " ERROR: Reading File ` " + std::string(name) + "': " + ErrorText(error) + ".");
}

void WriteUserRecordAt(ZivaraContext& run, int handle, const UserRecord& buffer, std::int64_t offset) {
  const SysStatus written = WriteRecordAt(handle, buffer.data(), RecordBytes(run), offset);
  if (written) return;
  if (written.error().During(kPositioning)) MovingPointerFailed(run, handle);
  ReportAndEnd(run, " ERROR: Writing to file. (Handle # " + Decimal(handle) + ")");
}

void LogAppendFile::WriteLine(std::string_view text) {
  pending_.append(text);
  pending_.append(kLineEnd);
}

void LogAppendFile::Close() {
  // The lines of one event go out in one write, then the file is closed, so
  // the log is never held open between events.
  file_.Append(pending_);
  pending_.clear();
  file_.Close();
}

std::optional<LogAppendFile> OpenLogForAppend(ZivaraContext& run, LogVariant variant) {
  SysResult<AppendFile> file = AppendFile::Open(run.options.LogFile);
  if (file) return LogAppendFile(std::move(*file));
  EndIfAmbiguous(run.options.LogFile, file.error().error);
  // Once a run: the quiet variant tries again at its next line.
  if (run.errors != nullptr) {
    run.errors->TellOnce("log", "the log " + OpenFailureReport(run.options.LogFile, file.error().error) +
                                    "; the run goes on without a log");
  }
  if (variant == LogVariant::Reporting) {
    const bool creating = file.error().During(AppendFile::kCreating);
    run.out.Write(std::string(kLineEnd) + std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + " ERROR: `" +
                  ProperCase(run.options.LogFile) + (creating ? "', Can't be created." : "', Can't be appended."));
    run.options.LogFile.clear();
  }
  return std::nullopt;
}

}  // namespace horasafe::zivara
