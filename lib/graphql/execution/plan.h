// Planning an operation before it runs: CollectFields (GraphQL specification,
// October 2021, section 6.3.2) for every selection set and runtime object
// type the operation can reach, with the field arguments coerced, and the
// estimated cost of the operation checked against its limit.
//
// Plans are shared: two fields whose sub-selections collect the same field
// nodes for the same type (aliases of the same selection, a fragment spread in
// many places) get one plan, so planning grows with the document, not with the
// answer. Collection is linear in the selections it visits and recurses
// neither into fragments nor into sub-selections.
//
// The cost estimates the fields the answer can hold: each field of the plan
// counts once (a field with a blocking resolver counts `blocking_field_cost`),
// and the sub-selection of a list counts `list_size_estimate` times per list
// level; of an abstract type's possible types the costliest counts. The
// introspection (`__schema`, `__type` and every field below them) counts the
// same way, lists included, against a limit of its own: the introspection
// query that tools send for a whole schema costs far more than data queries
// may. Planning itself stops once it has collected more field selections than
// the limit.
//
// Arguments are coerced only once the cost is known to be within its limit.
// Fields whose arguments are the same (the same literals, or the same
// variables: aliases of one field) share one coerced value. What the coerced
// values hold together is estimated before each is made and bounded by
// `max_argument_bytes`, since a variable is copied wherever it is used: a
// list of a thousand uses of a large variable is refused, not built.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "graphql/error/graphql_error.h"
#include "graphql/execution/bindings.h"
#include "graphql/execution/executor_internals.h"
#include "graphql/execution/record.h"
#include "graphql/execution/response.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql::detail {

enum class LeafKind { kInt, kFloat, kString, kBoolean, kID, kEnum, kCustom };

struct SelectionPlan;

// One response key of a selection set for one object type: the merged field
// nodes, their coerced arguments and the sub-selection plans per runtime type.
struct FieldPlan {
  enum class Meta { kNone, kTypename, kSchema, kType };
  std::string key;
  const char* result_key = nullptr;  // `"key":` in the result arena
  uint32_t result_key_size = 0;
  // Position in its selection: orders errors in response order.
  uint32_t index = 0;
  // How many levels the sub-selection reaches below the field (0: a leaf).
  uint32_t reach = 0;
  const FieldDef* def = nullptr;
  const Type* parent_type = nullptr;
  Meta meta = Meta::kNone;
  std::vector<const language::Field*> nodes;
  const FieldBinding* binding = nullptr;
  LeafKind leaf = LeafKind::kCustom;
  // The field's type is a built-in scalar or enum, possibly non-null: the fast path.
  const Type* simple_leaf = nullptr;
  const Type* leaf_type = nullptr;  // the named leaf type
  bool non_null = false;            // a non-null leaf
  bool nullable = true;             // the field's type is nullable
  // An inline resolver of a simple leaf with valid arguments.
  bool fast = false;
  // The arguments could not be coerced: the field fails with this (its path
  // set where it runs).
  std::unique_ptr<GraphQLError> args_error;
  Arguments args;  // shared with the fields that have the same arguments
  // For a field of composite type: the plan per possible object type.
  std::vector<std::pair<const Type*, const SelectionPlan*>> subplans;

  // The sub-selection's plan for object_type (always there for a possible type).
  const SelectionPlan* SubPlan(const Type* object_type) const {
    for (const auto& [type, plan] : subplans)
      if (type == object_type) return plan;
    return nullptr;
  }
};

struct SelectionPlan {
  const Type* type = nullptr;
  // @skip or @include could not be decided (an `if` that is null): executing
  // the selection set fails with this, as collecting it does in graphql-js.
  std::unique_ptr<GraphQLError> error;
  const TypeResolvers* resolvers = nullptr;
  std::vector<FieldPlan> fields;
};

struct CostLimits {
  uint64_t max_cost = 0;
  uint64_t max_introspection_cost = 0;
  uint64_t list_size_estimate = 1;
  uint64_t blocking_field_cost = 1;
  uint64_t max_argument_bytes = UINT64_MAX;
};

class Planner {
 public:
  using Fragments = std::unordered_map<std::string_view, const language::FragmentDefinition*>;

  // Everything referred to must outlive the planner; result keys go into arena.
  Planner(const Schema& schema, const std::unordered_map<const Type*, TypeResolvers>& resolvers,
          const Fragments& fragments, const boost::json::object& variables, Arena& arena, CostLimits limits);

  // The plan of the operation's root selection set for root_type, or the error
  // that the operation exceeds the cost limit or its arguments the size limit.
  std::expected<const SelectionPlan*, GraphQLError> Plan(const Type* root_type,
                                                         const language::OperationDefinition& operation);

 private:
  // Collected field nodes, merged by response key, in document order.
  struct Collected {
    std::vector<std::pair<std::string_view, std::vector<const language::Field*>>> fields;
    std::unique_ptr<GraphQLError> error;  // see SelectionPlan::error
  };
  struct ContentKey {
    const Type* type;
    std::vector<const language::Field*> nodes;  // every field's nodes, null between fields
    bool operator==(const ContentKey&) const = default;
  };
  struct ContentHash {
    size_t operator()(const ContentKey& key) const;
  };

  bool Collect(const Type* type, const std::vector<const language::SelectionSet*>& sets, Collected& out);
  bool TypeConditionApplies(const Type* type, const std::string& condition) const;
  // The shared plan of collected for type; queues a new one for planning its fields.
  SelectionPlan* Intern(const Type* type, Collected collected, std::vector<SelectionPlan*>& todo);
  void Prepare(SelectionPlan& plan, FieldPlan& field);
  // Coerces the arguments of every planned field; false past the byte budget.
  bool CoerceArguments();
  bool CoerceArguments(FieldPlan& field);
  uint64_t VariableBytes(std::string_view name);
  bool PlanSubselections(SelectionPlan& plan, std::vector<SelectionPlan*>& todo);
  struct Costs {
    uint64_t data = 0;
    uint64_t introspection = 0;
  };
  Costs Cost(const SelectionPlan& root) const;
  void ComputeReach(SelectionPlan& root);
  GraphQLError TooCostly(const language::OperationDefinition& operation) const;
  GraphQLError TooCostlyIntrospection(const language::OperationDefinition& operation) const;
  GraphQLError TooLarge(const language::OperationDefinition& operation) const;

  const Schema& schema_;
  const std::unordered_map<const Type*, TypeResolvers>& resolvers_;
  const Fragments& fragments_;
  const boost::json::object& variables_;
  Arena& arena_;
  CostLimits limits_;
  uint64_t collected_ = 0;  // field selections collected so far
  std::deque<SelectionPlan> plans_;
  std::unordered_map<ContentKey, SelectionPlan*, ContentHash> by_content_;
  uint64_t argument_bytes_ = 0;  // held by the coerced arguments so far
  std::unordered_map<std::string, Arguments> coerced_;  // by the arguments' identity
  std::unordered_map<std::string_view, uint64_t> variable_bytes_;
};

}  // namespace graphql::detail
