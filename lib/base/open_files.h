// The process's limit on open files (descriptors).
#pragma once

#include <cstdint>

#include "base/result.h"

namespace base {

// Makes sure the process may hold needed open files at once: raises the soft
// limit to needed when it is lower, as far as the hard limit allows. Fails,
// changing nothing, when the hard limit is lower than needed, with a text such
// as "1472 open files needed, the hard limit allows 1024".
Status RaiseOpenFileLimit(uint64_t needed);

}  // namespace base
