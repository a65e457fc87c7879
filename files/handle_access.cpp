#include "files/handle_access.hpp"

#include <fcntl.h>

#include "platform/file_handle.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// Names are handed to the system NUL-terminated in 63 characters.
constexpr std::size_t kUsableNameLength = 62;

bool IsOpenHandle(int handle) { return handle >= 0 && fcntl(handle, F_GETFD) != -1; }

}  // namespace

void HandleAccess::Report(std::string_view message) {
  console_.Write(beep_ + "! " + timing_.DateTimeText() + std::string(message) + "\r\n");
}

std::optional<int> HandleAccess::OpenHandle(std::string_view name) {
  const std::string usable = Cut(name, kUsableNameLength);
  const auto handle = OpenReadWrite(usable);
  if (!handle) Report(" ERROR: Opening File ` " + ProperCase(usable) + "'.");
  return handle;
}

void HandleAccess::CloseHandle(int handle) {
  if (!CloseDescriptor(handle)) Report(" ERROR: Closing file (Handle # " + Decimal(handle) + ")");
}

void HandleAccess::MovingPointerFailed(int handle) {
  Report(" ERROR: Moving Pointer (Handle # " + Decimal(handle) + ")");
  Terminate(log_, 1);
}

bool HandleAccess::ReadAt(int handle, std::uint8_t* buffer, std::int64_t position, std::size_t count) {
  if (!IsOpenHandle(handle) || position < 0) MovingPointerFailed(handle);
  const long n = ReadAtPosition(handle, buffer, count, position);
  return n < 0 || static_cast<std::size_t>(n) < count;
}

void HandleAccess::WriteAt(int handle, const std::uint8_t* buffer, std::int64_t position, std::size_t count) {
  if (!IsOpenHandle(handle) || position < 0) MovingPointerFailed(handle);
  if (WriteAtPosition(handle, buffer, count, position) < 0) {
    console_.Write("\r\n");
    Report(" ERROR: Writing to file. (Handle # " + Decimal(handle) + ")");
    Terminate(log_, 1);
  }
}

}  // namespace horasafe
