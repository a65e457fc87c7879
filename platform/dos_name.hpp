// DOS file names on a POSIX file system. Sysops' configurations name files the
// DOS way ("C:\MAX\LASTUS02.BBS", "Lastuser.Bbs"); every open, create, erase,
// rename and time-stamp look-up goes through ResolveDosName.
#pragma once

#include <string>
#include <string_view>

namespace horasafe {

// The POSIX path for a DOS name: "\" and "/" both separate directories; a
// component that does not exist as spelt is matched without regard to letter
// case in its directory (an exact match first, among several case variants
// the lexicographically first); a last component "nul" (any case) is
// /dev/null. A last component that matches nothing keeps its spelling, so a
// file created under it is named as given.
std::string ResolveDosName(std::string_view dos_name);

// The directory part of a DOS file name: everything up to and including the
// last backslash (or slash); empty for a bare name.
std::string DirectoryPart(std::string_view dos_name);

}  // namespace horasafe
