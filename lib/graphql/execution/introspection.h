// Resolvers of the introspection types (__Schema, __Type, __Field,
// __InputValue, __EnumValue, __Directive), GraphQL specification, October
// 2021, section 4.
#pragma once

#include "graphql/execution/bindings.h"
#include "graphql/type/schema.h"

namespace graphql::detail {

struct SchemaView {
  const Schema* schema;
};
struct TypeView {
  const Schema* schema;
  const Type* type;
};

// Binds the introspection types; schema must outlive the bindings.
void BindIntrospection(Bindings& bindings, const Schema& schema);

}  // namespace graphql::detail
