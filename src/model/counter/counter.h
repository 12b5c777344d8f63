// Named counters in "core.counters": numbers 1, 2, 3, ... per key, never
// handed out twice, also across processes that share the database.
//
// A counter document is {_id: "<category>.<name>", value: <last number>}; the
// value stays a 32-bit integer until it outgrows that range.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace taldex::counter {

// The next number of the counter category.name: one atomic find-and-modify
// ($inc of value by 1, upsert, returning the new document). The first call for
// a key returns 1. Numbers that a caller draws and does not use are lost.
base::Result<int64_t> Next(std::string_view category, std::string_view name);

// Registers the set-up of "core.counters" with the store (see
// cmd/taldex-graphiql/registry.h); registering twice has no effect.
void Register();

}  // namespace taldex::counter
