// What the floor programs share: whole reads and writes at positions that
// end the program with a report when they fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace horasafe::bench::floors {

// A step of a floor that failed: the floor ends with exit code 1 and this
// report on standard error.
class FloorFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error of the call that failed, with what it was doing.
[[noreturn]] void Fail(const std::string& what);

// Opens the file.
UniqueFd OpenOrFail(const std::string& path, int flags, int mode = 0644);
void ReadAllAt(int fd, std::uint8_t* bytes, std::size_t count, std::int64_t at, const std::string& what);
void WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::int64_t at, const std::string& what);
// The whole file, read in blocks of `block` bytes.
std::vector<std::uint8_t> ReadWholeFile(int fd, std::size_t block, const std::string& what);
// Flushes the folder the path lies in, so that a name made or removed
// there is on disk.
void FlushFolderOf(const std::string& path);
// The folder the path lies in ("." for a name alone).
std::string FolderOf(const std::string& path);

// The value of the argument --name=VALUE, or empty.
std::string ArgumentValue(int argc, char** argv, const std::string& name);

// Runs the floor; its exit code (1 and the report on standard error when a
// step failed).
int RunFloor(const char* name, int (*floor)(int, char**), int argc, char** argv);

}  // namespace horasafe::bench::floors
