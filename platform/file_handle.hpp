// Files by handle: POSIX descriptors standing in for DOS file handles. The
// handle numbers shown in error reports are the descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace horasafe {

// Opens a DOS-named file (not a folder) with the given open flags; the
// descriptor, or nothing.
std::optional<int> OpenExisting(std::string_view dos_name, int flags);
// Opens a DOS-named file for reading and writing; the descriptor, or nothing.
std::optional<int> OpenReadWrite(std::string_view dos_name);
// Creates (or empties) a DOS-named file for reading and writing.
std::optional<int> CreateFile(std::string_view dos_name);
bool CloseDescriptor(int fd);
// Reads up to count bytes at a position; the number read, or -1 on an error
// (a read past the end gives fewer bytes, not an error).
long ReadAtPosition(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t position);
// Writes count bytes at a position; the number written, or -1 on an error.
long WriteAtPosition(int fd, const std::uint8_t* buffer, std::size_t count, std::int64_t position);
// Writes all the bytes to a descriptor (a file, a pipe, a terminal), waiting
// while a non-blocking one is full; 0 when done, else the error number.
int WriteAll(int fd, std::string_view bytes);
// Size of the open file in bytes, or -1.
std::int64_t FileSize(int fd);
bool FileExists(std::string_view dos_name);

}  // namespace horasafe
