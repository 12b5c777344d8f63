// The shared error values of the queries. The mutations hold their own pair
// with the same texts (mutations/errors.h).
#pragma once

#include "base/result.h"

namespace taldex::api::queries {

// No logged-in user, or one without the permission the query needs.
inline constexpr base::ErrorKind kUnauthorized{"Unauthorized"};
// A user who may use the query but fails its ownership rule.
inline constexpr base::ErrorKind kPermissionDenied{"Permission denied"};

}  // namespace taldex::api::queries
