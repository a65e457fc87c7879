/*
 * Opens, reads, writes and closes record files by descriptor number, turning each failure into a
 * dated report line. Failures to open, close or read in full go back to the caller, which carries
 * on. A failed positioning or write instead ends in Terminate, which closes the log and throws
 * ProgramExit, so the caller never resumes with a half-done record.
 */
#include "files/handle_access.hpp"

#include "platform/sysop_report.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// Names are handed to the system NUL-terminated in 63 characters.
constexpr std::size_t kUsableNameLength = 62;

}  // namespace

void HandleAccess::Report(std::string_view message, Logged logged) {
  reports_.Show(beep_ + "! " + timing_.DateTimeText() + std::string(message) + "\r\n", logged);
}

UniqueFd HandleAccess::OpenHandle(std::string_view name) {
  const std::string usable = Cut(name, kUsableNameLength);
  SysResult<UniqueFd> handle = OpenReadWrite(usable);
  if (handle) return std::move(*handle);
  ReportCannotOpen(usable, handle.error().error);
  return UniqueFd();
}

// The screen line shows the name in proper case, while the reason keeps its letters as given. The
// name is cut here too, since callers may come without passing through OpenHandle.
void HandleAccess::ReportCannotOpen(std::string_view name, int error) {
  const std::string usable = Cut(name, kUsableNameLength);
  Report(" ERROR: Opening File ` " + ProperCase(usable) + "'.", Logged::ByTheEvent);
  reports_.Tell(OpenFailureReport(usable, error), Logged::ByTheEvent);
}

void HandleAccess::ReportRecordCutShort(std::string_view name) {
  Report(" ERROR: Record cut short in ` " + ProperCase(Cut(name, kUsableNameLength)) + "'.", Logged::ByTheEvent);
}

void HandleAccess::ReportNodeInUse(std::string_view name) {
  Report(" ERROR: ` " + ProperCase(Cut(name, kUsableNameLength)) + "' is in use by another door on this node.",
         Logged::ByTheEvent);
}

void HandleAccess::CloseHandle(UniqueFd handle) {
  // The number is taken before Close, because the report still needs it afterwards.
  const int number = handle.get();
  if (!handle.Close()) Report(" ERROR: Closing file (Handle # " + Decimal(number) + ")", Logged::ByTheReport);
}

void HandleAccess::MovingPointerFailed(int handle) {
  Report(" ERROR: Moving Pointer (Handle # " + Decimal(handle) + ")", Logged::ByTheReport);
  Terminate(log_, 1);
}

ReadResult HandleAccess::ReadAt(int handle, std::uint8_t* buffer, std::int64_t position, std::size_t count) {
  // Only a failed positioning runs the callback and ends the program; a short read is an ordinary
  // result.
  return ReadRecordAt(handle, buffer, count, position, [&] { MovingPointerFailed(handle); });
}

void HandleAccess::WriteAt(int handle, const std::uint8_t* buffer, std::int64_t position, std::size_t count) {
  const SysStatus written = WriteRecordAt(handle, buffer, count, position);
  if (written) return;
  // MovingPointerFailed does not return, so a positioning error never reaches the write report
  // below.
  if (written.error().During(kPositioning)) MovingPointerFailed(handle);
  reports_.Show("\r\n", Logged::ByTheReport);
  Report(" ERROR: Writing to file. (Handle # " + Decimal(handle) + ")", Logged::ByTheReport);
  Terminate(log_, 1);
}

}  // namespace horasafe
