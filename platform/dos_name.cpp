/*
 * Resolves names written the DOS way by walking them one component at a time and listing the
 * folder reached so far, so that each step builds on the spelling found on disk. The walk ends in
 * a path or in a list of clashing entries; the resolver cuts a clash down to an error number, and
 * the report walks the disk again to name the entries. Nothing is kept between calls, so each
 * answer holds only for the moment of the lookup.
 */
#include "platform/dos_name.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "util/text.hpp"

namespace horasafe {

namespace {

// Empty pieces are dropped: "\MAX\\BANK\" gives MAX and BANK. A leading separator is lost too, so
// the caller tests for it on the name itself.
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
  // With lstat a symbolic link whose target is missing still counts as an entry.
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& component) {
  if (dir.empty()) return component;
  if (dir.back() == '/') return dir + component;
  return dir + "/" + component;
}

// The entries of `dir` whose names equal `component` without regard to
// case, in byte order; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> CaseVariants(const std::string& dir, const std::string& component) {
  // An empty folder is the start of a relative name, hence ".".
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.empty() ? "." : dir.c_str()), &::closedir);
  if (!listing) return std::nullopt;
  const std::string wanted = UpperCase(component);
  std::vector<std::string> variants;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string entry_name = entry->d_name;
    if (UpperCase(entry_name) == wanted) variants.push_back(entry_name);
  }
  // readdir promises no order; sorting keeps the report the same from run to run.
  std::sort(variants.begin(), variants.end());
  return variants;
}

}  // namespace

std::string DirectoryPart(std::string_view dos_name) {
  const auto separator = dos_name.find_last_of("\\/");
  if (separator == std::string_view::npos) return std::string();
  return std::string(dos_name.substr(0, separator + 1));
}

DosNameLookup LookUpDosName(std::string_view dos_name) {
  const std::vector<std::string> parts = Components(dos_name);
  if (parts.empty()) return {std::string(dos_name), std::nullopt};
  // Tested before any folder is listed, so the device is found even below folders that do not
  // exist.
  if (UpperCase(parts.back()) == "NUL") return {"/dev/null", std::nullopt};
  const bool absolute = !dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/');
  std::string path = absolute ? "/" : "";
  for (const std::string& part : parts) {
    std::string candidate = Join(path, part);
    if (part != "." && part != "..") {
      const auto variants = CaseVariants(path, part);
      if (variants && variants->size() > 1) {
        CaseClash clash;
        for (const std::string& variant : *variants) clash.entries.push_back(Join(path, variant));
        return {std::move(candidate), std::move(clash)};
      }
      // A folder that cannot be listed may still let a name as spelt through.
      if (variants && variants->size() == 1 && !Exists(candidate)) candidate = Join(path, variants->front());
    }
    // The spelling on disk is the folder for the next part: MAX found as "/Max" has LASTUS02.BBS
    // sought in "/Max".
    path = std::move(candidate);
  }
  return {std::move(path), std::nullopt};
}

SysResult<std::string> ResolveDosName(std::string_view dos_name) {
  DosNameLookup found = LookUpDosName(dos_name);
  if (found.clash) return SysError{kAmbiguousName, "resolve"};
  return std::move(found.path);
}

std::string CaseClashText(std::string_view dos_name) {
  const DosNameLookup found = LookUpDosName(dos_name);
  if (!found.clash) return std::string();
  const std::vector<std::string>& entries = found.clash->entries;
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Three entries: ", " before the second, " and " before the last.
    if (i > 0) text += i + 1 == entries.size() ? " and " : ", ";
    text += "`" + entries[i] + "'";
  }
  return text + " differ only in letter case";
}

}  // namespace horasafe
