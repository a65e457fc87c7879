// The descriptors a test holds open without close-on-exec (ones its own
// parent left it, say), which a child would inherit beside those the test
// hands over: a child that looks for the caller's socket among what it
// inherited is to find only what the test gave it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "tests/support/run_program.hpp"

namespace horasafe::testing {

// Each such descriptor above standard error (as far as the door looks: below
// the soft limit on open files and below 65536) and not among the numbers
// given, as one that must not be open in the child.
inline std::vector<ChildDescriptor> StrayDescriptorsClosed(const std::vector<ChildDescriptor>& given) {
  rlimit limit{};
  const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 65536) : 1024;
  std::vector<ChildDescriptor> closed;
  for (int fd = 3; static_cast<rlim_t>(fd) < end; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0) continue;
    if (std::any_of(given.begin(), given.end(), [fd](const ChildDescriptor& d) { return d.number == fd; })) continue;
    closed.push_back(ChildDescriptor::Closed(fd));
  }
  return closed;
}

}  // namespace horasafe::testing
