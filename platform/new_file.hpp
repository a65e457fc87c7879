// A file made new for a program's own use: the temporary file of a rewrite,
// the first bank data file before it takes its name. Anyone who may write in
// the folder could have put something under a name known in advance (a
// symbolic link to a file elsewhere, above all); so the name is the given
// one followed by random characters, and the file is only ever created, never
// opened: what stands under a name already is left alone, and another name
// is tried.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/sys_result.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe {

struct NewFile {
  UniqueFd fd;       // open for reading and writing
  std::string path;  // the POSIX path it was made under
};

// Creates a plain file that did not exist, under `prefix` (a POSIX path)
// followed by a dot and six letters and digits, in the prefix's folder, with
// the access rights `mode` less the umask. When none can be made, a "create"
// error says why (EEXIST only when every name tried was taken).
SysResult<NewFile> CreateNewFile(const std::string& prefix, mode_t mode = 0600);

}  // namespace horasafe
