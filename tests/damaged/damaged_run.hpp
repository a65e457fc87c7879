// One run of a built program over a scratch folder that holds damaged,
// strange or full files: the folder as it stood before the run, the run
// with a short time limit (a program that hangs fails its row), and the
// findings of the checks gathered rather than reported at once, so that a
// row whose fault is known and waits for its fix can be skipped with them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/door_call.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe::testing {

enum class Program { Door, Vedira };

// What stands under one name of the folder: the bytes of a plain file; for
// anything else (a pipe, a folder, a link to a device) only what it is, so
// that nothing is ever read from it.
struct Entry {
  std::filesystem::file_type type;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

inline Snapshot TakeSnapshot(const ScratchDir& dir) {
  Snapshot s;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = item.path().filename().string();
    if (name == ".keys") continue;
    const std::filesystem::file_type type = std::filesystem::symlink_status(item.path()).type();
    s[name] = Entry{type, type == std::filesystem::file_type::regular ? dir.Read(name) : std::string()};
  }
  return s;
}

// The largest file a run may write (RLIMIT_FSIZE): `delta` bytes more than
// `file` held before it, for a disk that fills up on the way; none without
// a file.
inline std::optional<std::uint64_t> FileSizeLimit(const Snapshot& before, const char* file, long delta) {
  if (file == nullptr) return std::nullopt;
  return static_cast<std::uint64_t>(static_cast<long>(before.at(file).bytes.size()) + delta);
}

// The findings of one row's checks.
class Findings {
 public:
  void Check(bool holds, const std::string& what) {
    if (!holds) list_.push_back(what);
  }
  bool empty() const { return list_.empty(); }
  std::string Text() const {
    std::string text;
    for (const std::string& f : list_) text += "  - " + f + "\n";
    return text;
  }

 private:
  std::vector<std::string> list_;
};

// The files of the folder against the snapshot taken before the run: those
// the row names as changed may differ or be new, every other one is as it
// was and nothing else was made; then the row's own check, if any.
template <typename Row>
void CheckFiles(const Row& row, const Snapshot& before, const ScratchDir& dir, Findings& f) {
  const Snapshot after = TakeSnapshot(dir);
  const auto changed = [&row](const std::string& name) {
    return std::find(row.changed.begin(), row.changed.end(), name) != row.changed.end();
  };
  for (const auto& [name, entry] : before) {
    if (changed(name)) continue;
    const auto now = after.find(name);
    f.Check(now != after.end() && now->second == entry, name + " is not as it was");
  }
  for (const auto& [name, entry] : after) {
    f.Check(before.count(name) != 0 || changed(name), name + " was made");
  }
  if (row.check) row.check(before, dir, f);
}

// Runs the door at the local console (no caller's line, the keys from a
// file) or VEDIRA, in the folder, with standard output and standard error
// caught; at most a few seconds, and the largest file it may write when a
// limit is given.
inline ProgramResult RunIn(const ScratchDir& dir, Program program, const std::vector<std::string>& args,
                           const std::string& keys, std::optional<std::uint64_t> file_size_limit) {
  ProgramRun run;
  run.path = BuildDir() + (program == Program::Door ? "/HoraSafe" : "/VEDIRA");
  run.args = args;
  run.cwd = dir.path().string();
  run.env = {"HORASAFE_COM1=none"};
  if (program == Program::Door) {
    dir.Write(".keys", keys);
    run.stdin_path = dir / ".keys";
  }
  run.file_size_limit = file_size_limit;
  run.timeout = std::chrono::seconds(5);
  ProgramResult result = RunProgram(run);
  std::filesystem::remove(dir.path() / ".keys");
  return result;
}

}  // namespace horasafe::testing
