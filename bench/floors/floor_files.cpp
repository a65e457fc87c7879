/*
 * Positioned file reads and writes, folder flushing, argument lookup and an exit-code wrapper for
 * small programs. System call errors go through Fail, which throws with the errno text, while a
 * transfer of the wrong length throws without it. RunFloor turns what is thrown into a line on
 * standard error and exit code 1.
 */
#include "bench/floors/floor_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace horasafe::bench::floors {

// Call it before anything else can change errno, which is read here.
void Fail(const std::string& what) { throw FloorFailure(what + ": " + std::strerror(errno)); }

UniqueFd OpenOrFail(const std::string& path, int flags, int mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, mode));
  if (!fd) Fail("cannot open " + path);
  return fd;
}

void ReadAllAt(int fd, std::uint8_t* bytes, std::size_t count, std::int64_t at, const std::string& what) {
  const ssize_t n = ::pread(fd, bytes, count, at);
  if (n < 0) Fail("cannot read " + what);
  if (static_cast<std::size_t>(n) != count) throw FloorFailure(what + " ends early");
}

void WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::int64_t at, const std::string& what) {
  const ssize_t n = ::pwrite(fd, bytes, count, at);
  if (n < 0) Fail("cannot write " + what);
  // A short count sets no errno, so Fail would report a stale reason.
  if (static_cast<std::size_t>(n) != count) throw FloorFailure("a short write to " + what);
}

std::vector<std::uint8_t> ReadWholeFile(int fd, std::size_t block, const std::string& what) {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + block);
    const ssize_t n = ::pread(fd, bytes.data() + at, block, static_cast<off_t>(at));
    if (n < 0) Fail("cannot read " + what);
    bytes.resize(at + static_cast<std::size_t>(n));
    // A read shorter than the block counts as the end: 150 bytes in blocks of 64 come as 64, 64
    // and 22, while 128 bytes take a third read of 0. The block must be above 0, or the loop never
    // ends.
    if (static_cast<std::size_t>(n) < block) return bytes;
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void FlushFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  const UniqueFd fd = OpenOrFail(folder, O_RDONLY | O_DIRECTORY);
  // Flushing a file need not make its name in the folder durable; this does.
  if (::fsync(fd.get()) != 0) Fail("cannot flush the folder " + folder);
}

// The name includes its dashes; the first match wins, and an absent option looks the same as an
// empty value.
std::string ArgumentValue(int argc, char** argv, const std::string& name) {
  const std::string option = name + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(option)) return arg.substr(option.size());
  }
  return {};
}

int RunFloor(const char* name, int (*floor)(int, char**), int argc, char** argv) {
  try {
    return floor(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace horasafe::bench::floors
