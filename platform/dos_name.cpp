/*
 * Rebuilds a DOS name as a POSIX path from left to right, settling the real spelling of each
 * component before the next is looked up inside it. A directory is scanned only when the spelling
 * given is not there. A lookup that fails is no error: the component stays as written and the walk
 * goes on.
 */
#include "platform/dos_name.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "util/text.hpp"

namespace horasafe {

namespace {

std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link still counts as an exact match.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `component` without regard to case.
std::optional<std::string> CaseVariant(const std::string& dir, const std::string& component) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  const std::string wanted = UpperCase(component);
  std::optional<std::string> best;
  while (const dirent* entry = readdir(d)) {
    const std::string entry_name = entry->d_name;
    // readdir promises no order; keeping the smallest name makes the choice repeatable.
    if (UpperCase(entry_name) == wanted && (!best || entry_name < *best)) best = entry_name;
  }
  closedir(d);
  return best;
}

std::string Join(const std::string& dir, const std::string& component) {
  if (dir.empty()) return component;
  if (dir.back() == '/') return dir + component;
  return dir + "/" + component;
}

}  // namespace

std::string DirectoryPart(std::string_view dos_name) {
  const auto separator = dos_name.find_last_of("\\/");
  if (separator == std::string_view::npos) return std::string();
  return std::string(dos_name.substr(0, separator + 1));
}

std::string ResolveDosName(std::string_view dos_name) {
  const std::vector<std::string> parts = Components(dos_name);
  if (parts.empty()) return std::string(dos_name);
  // Tested before any directory is looked up, so the device is found even below a directory that
  // does not exist.
  if (UpperCase(parts.back()) == "NUL") return "/dev/null";
  // Components drops empty parts, a leading separator among them, so only the name itself still
  // tells absolute from relative.
  const bool absolute = !dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/');
  std::string path = absolute ? "/" : "";
  for (const std::string& part : parts) {
    std::string candidate = Join(path, part);
    if (part != "." && part != ".." && !Exists(candidate)) {
      if (const auto variant = CaseVariant(path, part)) candidate = Join(path, *variant);
    }
    path = candidate;
  }
  return path;
}

}  // namespace horasafe
