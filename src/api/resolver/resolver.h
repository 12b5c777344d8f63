// The root resolver: answers each field of Query through QueryResolver and
// each field of Mutation through MutationResolver, and binds them and every
// wrapper type to the engine.
//
//   resolver::Resolver root;
//   auto executor = graphql::Executor::Create(schema, root.Bindings(), {.max_in_flight = 48});
//
// Neither half holds state: one Resolver serves every request, and what a
// request needs (session, batch loader, cancellation) comes in its context.
#pragma once

#include <memory>

#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/queries/query_resolver.h"
#include "graphql/execution/bindings.h"

namespace taldex::api::resolver {

class Resolver {
 public:
  Resolver();

  // The root types bound to the two halves, with each root field forwarded
  // to its operation, and the fields of every wrapper type.
  graphql::Bindings Bindings() const;

  const queries::QueryResolver& Query() const { return *query_; }
  const mutations::MutationResolver& Mutation() const { return *mutation_; }

 private:
  std::shared_ptr<const queries::QueryResolver> query_;
  std::shared_ptr<const mutations::MutationResolver> mutation_;
};

}  // namespace taldex::api::resolver
