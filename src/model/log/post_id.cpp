#include <cstdint>
#include <string>

#include "base/random.h"
#include "model/log/post.h"

namespace taldex::log {
namespace {

std::string SignedBase36(int64_t value) {
  if (value >= 0) return base::Base36(static_cast<uint64_t>(value));
  // Negate in unsigned arithmetic so the lowest value has a magnitude too.
  return "-" + base::Base36(0 - static_cast<uint64_t>(value));
}

// Nanoseconds since the epoch. Outside the years 1678 to 2262 the value wraps
// around in two's complement instead of overflowing, so any time gives an ID.
int64_t WrappingUnixNanos(const base::Time& time) {
  const uint64_t nanos = static_cast<uint64_t>(time.seconds) * 1'000'000'000u + static_cast<uint64_t>(time.nanos);
  return static_cast<int64_t>(nanos);
}

}  // namespace

std::string MakePostIDWith(const base::Time& time, uint32_t random) {
  return "P" + SignedBase36(WrappingUnixNanos(time)) + base::Base36(random);
}

std::string MakePostID(const base::Time& time) {
  uint32_t random = 0;  // a failing random source leaves the bytes zero
  if (auto bytes = base::SecureRandomBytes(4)) {
    for (int i = 3; i >= 0; --i) random = (random << 8) | static_cast<uint8_t>((*bytes)[i]);
  }
  return MakePostIDWith(time, random);
}

}  // namespace taldex::log
