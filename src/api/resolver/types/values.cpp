/*
 * Converts record values into nullable strings and range-checked 32-bit integers for GraphQL.
 */
#include "api/resolver/types/values.h"

#include <limits>

#include <fmt/format.h>

namespace taldex::api::types {

std::optional<std::string> NullIfEmpty(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return value;
}

// Both bounds are accepted: 2147483647 passes, 2147483648 fails.
base::Result<int32_t> Int32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return base::Fail(fmt::format("Int cannot represent non 32-bit signed integer value: {}", value));
  return static_cast<int32_t>(value);
}

}  // namespace taldex::api::types
