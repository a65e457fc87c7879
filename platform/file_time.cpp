#include "platform/file_time.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/dos_name.hpp"

namespace horasafe {

SysResult<std::int32_t> FileTimeSeconds(std::string_view dos_name) {
  const SysResult<std::string> path = ResolveDosName(dos_name);
  if (!path) return path.error();
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return SysError{errno, "stat"};
  std::tm local{};
  const std::time_t when = st.st_mtime;
  if (localtime_r(&when, &local) == nullptr) return SysError{EOVERFLOW, "localtime"};
  // The DOS time word keeps seconds in units of two.
  return local.tm_hour * 3600 + local.tm_min * 60 + 2 * (local.tm_sec / 2);
}

}  // namespace horasafe
