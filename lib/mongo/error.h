// Errors of the mongo layer.
//
// Every call returns base::Result<T>; a failure of the driver or the server
// carries the driver's own text (bson_error_t.message) unchanged, so texts such
// as "not found" reach clients as they are. The kinds below are compared by
// identity with error.Is(kKind).
#pragma once

#include "base/result.h"

namespace mongo {

// A look-up (FindOne, FindOneAndUpdate without upsert) matched no document.
inline constexpr base::ErrorKind kNotFound{"not found"};
// A write broke a unique index. The error's text is the server's message.
inline constexpr base::ErrorKind kDuplicateKey{"duplicate key"};
// A reader asked for a key the document does not hold.
inline constexpr base::ErrorKind kMissingKey{"missing key"};
// A reader found the key holding a value of another type.
inline constexpr base::ErrorKind kWrongType{"wrong type"};
// An operation on a handle that was never connected (default-constructed).
inline constexpr base::ErrorKind kNotConnected{"not connected"};

// True for a duplicate-key error (server codes 11000, 11001, 12582), whatever
// operation produced it.
inline bool IsDuplicateKey(const base::Error& error) { return error.Is(kDuplicateKey); }

}  // namespace mongo
