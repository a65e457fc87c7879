// Opening what stands under a data or text file's name: the bank data file,
// the host's user files, the configuration, the help text, the ignore list
// and the logs. A file that is read must be a plain file, or the null device
// (the DOS name "nul"); a file only written to (a log) may also be another
// character device. A folder, a pipe, a socket or a device that would be read
// (such as /dev/zero behind a link) is refused: reading one could wait for a
// writer that never comes or never reach an end, and writing a pipe could
// wait for a reader. The open itself never waits, not even on a pipe that
// nobody holds open.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/sys_result.hpp"
#include "platform/unique_fd.hpp"

namespace horasafe {

// Opens the POSIX path with the open flags (O_CREAT among them, when the
// file is to be made with `mode`); an "open" error when it cannot be opened
// or is not what such a file may be (EISDIR for a folder, ESPIPE for a pipe
// or socket, ENODEV for a device). The descriptor blocks as usual.
SysResult<UniqueFd> OpenPlainFile(const std::string& path, int flags, mode_t mode = 0644);

}  // namespace horasafe
