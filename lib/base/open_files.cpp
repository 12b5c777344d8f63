/*
 * Raises the process's soft descriptor limit when it is too low, and leaves the hard limit as it
 * is.
 */
#include "base/open_files.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace base {

Status RaiseOpenFileLimit(uint64_t needed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return Fail(std::string("getrlimit: ") + std::strerror(errno));
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return Ok();
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed)
    return Fail(std::to_string(needed) + " open files needed, the hard limit allows " + std::to_string(limit.rlim_max));
  // With a soft limit of 256, a hard limit of 4096 and 1024 needed, only rlim_cur changes, to
  // 1024.
  limit.rlim_cur = needed;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return Fail(std::string("setrlimit: ") + std::strerror(errno));
  return Ok();
}

}  // namespace base
