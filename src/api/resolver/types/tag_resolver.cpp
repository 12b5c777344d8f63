/*
 * Ties the kind and name fields of the GraphQL type Tag to getters.
 */
#include "api/resolver/types/tag_resolver.h"

namespace taldex::api::types {

void TagResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<TagResolver>("Tag").Field("kind", &TagResolver::Kind).Field("name", &TagResolver::Name);
}

}  // namespace taldex::api::types
