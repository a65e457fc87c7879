// What the fuzz targets share: a scratch folder of the fuzzing process, in
// which a target writes the file it reads (rewritten for every input), and
// the split of an input into command-line arguments.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.hpp"

namespace horasafe::fuzzing {

// The process's scratch folder, made at the first input and removed with
// everything in it when the fuzzer ends normally.
inline const testing::ScratchDir& Scratch() {
  static const testing::ScratchDir dir;
  return dir;
}

// Replaces the file's contents with the bytes.
inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != size) throw std::runtime_error("cannot write " + path);
}

// The arguments of a command line: the input split at its NUL bytes, the one
// byte no argument can hold.
inline std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  args.push_back(arg);
  return args;
}

// Stops the fuzzer with a message when a promise of the code does not hold.
inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace horasafe::fuzzing
