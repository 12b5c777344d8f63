/*
 * Formats the time of a post, narrows its position to a GraphQL Int and binds the fields of Post.
 */
#include "api/resolver/types/post_resolver.h"

#include "api/resolver/types/values.h"
#include "base/time.h"

namespace taldex::api::types {

std::string PostResolver::Time() const { return base::FormatRFC3339(post_.Time); }

// A position outside the signed 32-bit range, such as 2147483648, fails this field instead of
// wrapping round.
base::Result<int32_t> PostResolver::Position() const { return Int32(post_.Position); }

void PostResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<PostResolver>("Post")
      .Field("id", &PostResolver::ID)
      .Field("logId", &PostResolver::LogID)
      .Field("time", &PostResolver::Time)
      .Field("kind", &PostResolver::Kind)
      .Field("nick", &PostResolver::Nick)
      .Field("text", &PostResolver::Text)
      .Field("position", &PostResolver::Position);
}

}  // namespace taldex::api::types
