// DOS file names on a POSIX file system. Sysops' configurations name files the
// DOS way ("C:\MAX\LASTUS02.BBS", "Lastuser.Bbs"); every open, create, erase,
// rename and time-stamp look-up goes through ResolveDosName.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_result.hpp"

namespace horasafe {

// The error number of a DOS name that stands for two or more entries of a
// folder, letter case aside: no system call gives it. The programs refuse
// to pick one, since two programs picking differently would keep two files
// where the sysop sees one.
inline constexpr int kAmbiguousName = 0x10000 + 'D';

// The entries of one folder that a component of a DOS name matches, letter
// case aside, as they stand on disk: each the folder's path and the entry's
// name, in byte order.
struct CaseClash {
  std::vector<std::string> entries;
};

// A DOS name as found on disk: its POSIX path, or the clash that stops the
// search at the first component matching more than one entry.
struct DosNameLookup {
  std::string path;
  std::optional<CaseClash> clash;
};

// Finds a DOS name on disk: "\" and "/" both separate directories; each
// component is matched without regard to letter case against the entries of
// its directory, and two or more such entries (an exact match among them or
// not) are a clash; a component that matches nothing keeps its spelling, so
// a file created under it is named as given. A last component "nul" (any
// case) is /dev/null. A folder that cannot be listed has only the component
// as spelt looked up in it.
DosNameLookup LookUpDosName(std::string_view dos_name);

// The POSIX path for a DOS name, or a kAmbiguousName error ("resolve") when
// a component matches more than one entry (see LookUpDosName).
SysResult<std::string> ResolveDosName(std::string_view dos_name);

// What a clash is, for a report: "`/bbs/Horasafe.Dat' and `/bbs/HORASAFE.DAT'
// differ only in letter case" (three or more: "`a', `b' and `c' ..."); the
// name is looked up again. Empty when it no longer clashes.
std::string CaseClashText(std::string_view dos_name);

// The directory part of a DOS file name: everything up to and including the
// last backslash (or slash); empty for a bare name.
std::string DirectoryPart(std::string_view dos_name);

}  // namespace horasafe
