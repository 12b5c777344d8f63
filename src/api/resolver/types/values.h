// How record values cross into GraphQL outputs, the same for every wrapper.
//
// Points in time go out as base::FormatRFC3339 prints them: a value read back
// from the database in UTC with at most three fractional digits, a value a
// mutation has just made in the zone it was made with, the zero time as
// 0001-01-01T00:00:00Z.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace taldex::api::types {

// A nullable String field: null for the empty string, which records use for
// "none" (a channel's event, a file's URL, ...).
std::optional<std::string> NullIfEmpty(const std::string& value);

// An Int field: GraphQL's Int holds 32 bits, so a record's 64-bit integer
// outside that range is an error naming the value rather than a wrong number.
base::Result<int32_t> Int32(int64_t value);

}  // namespace taldex::api::types
