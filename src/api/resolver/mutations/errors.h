// The shared error values of the mutations. The queries hold their own pair
// with the same texts (queries/errors.h).
#pragma once

#include "base/result.h"

namespace taldex::api::mutations {

// No logged-in user, or one without the permission the mutation needs.
inline constexpr base::ErrorKind kUnauthorized{"Unauthorized"};
// A user who may use the mutation but fails its ownership rule.
inline constexpr base::ErrorKind kPermissionDenied{"Permission denied"};

}  // namespace taldex::api::mutations
