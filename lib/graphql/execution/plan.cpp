/*
 * Turns one operation into a graph of selection plans, with fields merged, resolvers looked up and
 * arguments coerced. Plan collects the root's fields, interns them as a plan and expands
 * sub-selections from a work list; selections made of the same nodes share one plan. The order of
 * the later passes counts: the cost check refuses plans that contain themselves, coercion then
 * runs on an operation within its cost limits, and the reach pass relies on there being no cycle.
 * Plans refer to one another by address, so plans_ has to keep its elements in place as it grows.
 */
#include "graphql/execution/plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "graphql/execution/values.h"

namespace graphql::detail {
namespace {

LeafKind LeafKindOf(const Type& type) {
  if (type.kind() == TypeKind::kEnum) return LeafKind::kEnum;
  const std::string& name = type.name();
  if (name == "Int") return LeafKind::kInt;
  if (name == "Float") return LeafKind::kFloat;
  if (name == "String") return LeafKind::kString;
  if (name == "Boolean") return LeafKind::kBoolean;
  if (name == "ID") return LeafKind::kID;
  return LeafKind::kCustom;
}

// Arithmetic that stops at cap: only whether a cost exceeds its limit matters.
uint64_t Add(uint64_t a, uint64_t b, uint64_t cap) { return a >= cap || b >= cap - a ? cap : a + b; }
// Compares by division before it multiplies, so the product cannot overflow: with cap 100 and b 3,
// 34 is above 100 / 3 = 33 and gives the cap, while 33 gives 99. The zero test also keeps b from
// being a zero divisor.
uint64_t Multiply(uint64_t a, uint64_t b, uint64_t cap) {
  if (a == 0 || b == 0) return 0;
  return a > cap / b ? cap : std::min(a * b, cap);
}

// A field of the introspection: `__schema`, `__type`, or any field of an
// introspection type.
bool IsIntrospection(const FieldPlan& field) {
  return field.meta == FieldPlan::Meta::kSchema || field.meta == FieldPlan::Meta::kType ||
         (field.parent_type != nullptr && field.parent_type->name().starts_with("__"));
}

}  // namespace

size_t Planner::ContentHash::operator()(const ContentKey& key) const {
  size_t hash = std::hash<const void*>()(key.type);
  for (const language::Field* node : key.nodes) hash = hash * 1000003 ^ std::hash<const void*>()(node);
  return hash;
}

Planner::Planner(const Schema& schema, const std::unordered_map<const Type*, TypeResolvers>& resolvers,
                 const Fragments& fragments, const boost::json::object& variables, Arena& arena, CostLimits limits)
    : schema_(schema),
      resolvers_(resolvers),
      fragments_(fragments),
      variables_(variables),
      arena_(arena),
      limits_(limits) {}

std::expected<const SelectionPlan*, GraphQLError> Planner::Plan(const Type* root_type,
                                                                const language::OperationDefinition& operation) {
  std::vector<SelectionPlan*> todo;
  Collected collected;
  if (!Collect(root_type, {&operation.selection_set}, collected)) return std::unexpected(TooCostly(operation));
  SelectionPlan* root = Intern(root_type, std::move(collected), todo);
  // Breadth first, without recursion: documents may chain fragments deeply.
  while (!todo.empty()) {
    SelectionPlan* plan = todo.back();
    todo.pop_back();
    if (!PlanSubselections(*plan, todo)) return std::unexpected(TooCostly(operation));
  }
  Costs cost = Cost(*root);
  if (cost.data > limits_.max_cost) return std::unexpected(TooCostly(operation));
  if (cost.introspection > limits_.max_introspection_cost) return std::unexpected(TooCostlyIntrospection(operation));
  if (!CoerceArguments()) return std::unexpected(TooLarge(operation));
  ComputeReach(*root);
  return root;
}

namespace {

// The error of a request refused by one of the planner's limits, at its operation.
GraphQLError LimitError(std::string message, const language::OperationDefinition& operation) {
  GraphQLError error(std::move(message), {operation.loc.ToSourceLocation()});
  error.limit = true;
  return error;
}

}  // namespace

GraphQLError Planner::TooCostly(const language::OperationDefinition& operation) const {
  return LimitError(fmt::format("The query's estimated cost exceeds the cost limit of {}.", limits_.max_cost),
                    operation);
}

GraphQLError Planner::TooCostlyIntrospection(const language::OperationDefinition& operation) const {
  return LimitError(
      fmt::format("The query's estimated introspection cost exceeds the limit of {}.", limits_.max_introspection_cost),
      operation);
}

GraphQLError Planner::TooLarge(const language::OperationDefinition& operation) const {
  return LimitError(
      fmt::format("The query's arguments exceed the size limit of {} bytes.", limits_.max_argument_bytes), operation);
}

// CollectFields for one object type over several selection sets (the merged
// fields' sub-selections), in document order. Each fragment is collected once
// per call, as graphql-js does. False when the collection budget is spent.
bool Planner::Collect(const Type* type, const std::vector<const language::SelectionSet*>& sets, Collected& out) {
  // Maps a response key to its index in out.fields; an index stays valid when the vector moves as
  // it grows. The first use of a key fixes its place and later ones join it: `a b a` gives a with
  // two nodes, then b with one.
  std::unordered_map<std::string_view, size_t> by_key;
  std::unordered_set<std::string_view> visited;
  struct Frame {
    const language::SelectionSet* set;
    size_t next;
  };
  std::vector<Frame> stack;
  for (const language::SelectionSet* set : sets) {
    stack.push_back(Frame{set, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.set->selections.size()) {
        stack.pop_back();
        continue;
      }
      // `next` advances before a fragment is pushed: the push may move the frames, after which
      // `frame` must not be used. The parent later resumes behind the fragment, which keeps
      // document order.
      const language::Selection& selection = frame.set->selections[frame.next++];
      // graphql-js stops collecting at the first @skip/@include it cannot decide.
      auto included = [&](const std::vector<language::Directive>& directives) {
        auto decided = ShouldIncludeNode(directives, variables_);
        if (decided) return *decided;
        out.error = std::make_unique<GraphQLError>(std::move(decided.error()));
        return false;
      };
      if (const language::Field* field = selection.AsField()) {
        if (!included(field->directives)) {
          // `included` is false both for an excluded node and for an undecidable one, and
          // out.error tells them apart. The result is true because the budget is not what ended
          // the collection; the error goes on in `out` to Intern.
          if (out.error) return true;
          continue;
        }
        // collected_ runs on across the calls of Collect, so it bounds the planning work itself
        // when fragments fan out: with max_cost 3 the fourth field node collected ends it,
        // whichever plan it belongs to.
        if (++collected_ > limits_.max_cost) return false;
        auto [found, added] = by_key.emplace(field->ResponseKey(), out.fields.size());
        if (added) out.fields.emplace_back(field->ResponseKey(), std::vector<const language::Field*>());
        out.fields[found->second].second.push_back(field);
      } else if (const language::InlineFragment* fragment = selection.AsInlineFragment()) {
        if (!included(fragment->directives)) {
          if (out.error) return true;
          continue;
        }
        if (fragment->type_condition && !TypeConditionApplies(type, fragment->type_condition->value)) continue;
        stack.push_back(Frame{&fragment->selection_set, 0});
      } else if (const language::FragmentSpread* spread = selection.AsFragmentSpread()) {
        if (visited.contains(spread->name.value)) continue;
        if (!included(spread->directives)) {
          if (out.error) return true;
          continue;
        }
        // Marked after the directives, so a skipped spread does not block a later one of the same
        // fragment, and before the type condition, whose answer is the same for the whole call.
        // The mark also ends a cycle of fragments within one selection.
        visited.insert(spread->name.value);
        auto found = fragments_.find(spread->name.value);
        if (found == fragments_.end()) continue;
        if (!TypeConditionApplies(type, found->second->type_condition.value)) continue;
        stack.push_back(Frame{&found->second->selection_set, 0});
      }
    }
  }
  return true;
}

bool Planner::TypeConditionApplies(const Type* type, const std::string& condition) const {
  const Type* condition_type = schema_.FindType(condition);
  if (condition_type == nullptr) return false;
  if (condition_type == type) return true;
  return condition_type->IsAbstract() && condition_type->IsPossibleType(type);
}

// Returns the plan for this type and these very nodes, made on first use. If ten nested fragments
// each select the next one under two aliases, there are 2^10 = 1024 paths but one plan per level
// and type, which keeps the passes over the plans short.
SelectionPlan* Planner::Intern(const Type* type, Collected collected, std::vector<SelectionPlan*>& todo) {
  auto resolvers = resolvers_.find(type);
  const TypeResolvers* type_resolvers = resolvers == resolvers_.end() ? nullptr : &resolvers->second;
  if (collected.error) {
    // Fails where it is executed; never shared, as its fields are incomplete.
    SelectionPlan& plan = plans_.emplace_back();
    plan.type = type;
    plan.resolvers = type_resolvers;
    plan.error = std::move(collected.error);
    return &plan;
  }
  ContentKey key{type, {}};
  for (const auto& [name, nodes] : collected.fields) {
    key.nodes.insert(key.nodes.end(), nodes.begin(), nodes.end());
    // The null marks where one field's nodes end and the next one's begin, so the flat list keeps
    // the grouping. Response keys need not be stored, as they follow from the nodes.
    key.nodes.push_back(nullptr);
  }
  auto [found, added] = by_content_.emplace(std::move(key), nullptr);
  if (!added) return found->second;
  SelectionPlan& plan = plans_.emplace_back();
  found->second = &plan;
  plan.type = type;
  plan.resolvers = type_resolvers;
  plan.fields.reserve(collected.fields.size());
  for (auto& [name, nodes] : collected.fields) {
    FieldPlan& field = plan.fields.emplace_back();
    field.key = std::string(name);
    field.nodes = std::move(nodes);
    Prepare(plan, field);
  }
  // Fields without a definition go before the numbering, so that each index matches the position
  // in the vector: with the second of three dropped, the others get 0 and 1.
  std::erase_if(plan.fields, [](const FieldPlan& field) { return field.def == nullptr; });
  for (size_t i = 0; i < plan.fields.size(); ++i) plan.fields[i].index = static_cast<uint32_t>(i);
  todo.push_back(&plan);
  return &plan;
}

void Planner::Prepare(SelectionPlan& plan, FieldPlan& field) {
  const std::string& name = field.nodes.front()->name.value;
  field.parent_type = plan.type;
  field.result_key = RenderKey(field.key, arena_, &field.result_key_size);
  if (name == "__typename") {
    field.def = &schema_.typename_meta_field();
    field.meta = FieldPlan::Meta::kTypename;
  } else if (name == "__schema" && plan.type == schema_.query_type()) {
    field.def = &schema_.schema_meta_field();
    field.meta = FieldPlan::Meta::kSchema;
  } else if (name == "__type" && plan.type == schema_.query_type()) {
    field.def = &schema_.type_meta_field();
    field.meta = FieldPlan::Meta::kType;
  } else {
    field.def = plan.type->FindField(name);  // validation has refused unknown fields
    if (field.def != nullptr && plan.resolvers != nullptr && field.def->index < plan.resolvers->fields.size())
      field.binding = plan.resolvers->fields[field.def->index];
  }
  if (field.def == nullptr) return;
  field.nullable = !field.def->type->IsNonNull();
  if (field.def->type->Named()->IsLeaf()) {
    field.leaf_type = field.def->type->Named();
    field.leaf = LeafKindOf(*field.leaf_type);
    // Nullable takes off just an outer `!`, whereas Named also goes through lists. So Int! gives a
    // simple_leaf of Int, but [Int!]! is still a list here and sets none, although its leaf is
    // kInt.
    const Type* nullable = field.def->type->Nullable();
    if (nullable->IsLeaf() && field.leaf != LeafKind::kCustom) field.simple_leaf = nullable;
    field.non_null = field.def->type->IsNonNull();
  }
}

// Goes over the plans and not over the paths to them, so a shared plan is coerced once.
// `__typename` takes no arguments and is passed over.
bool Planner::CoerceArguments() {
  for (SelectionPlan& plan : plans_)
    for (FieldPlan& field : plan.fields)
      if (field.meta != FieldPlan::Meta::kTypename && !CoerceArguments(field)) return false;
  return true;
}

bool Planner::CoerceArguments(FieldPlan& field) {
  const language::Field& node = *field.nodes.front();
  // Set before the early return, so that fields without arguments get it too; an argument error
  // takes it back at the end.
  field.fast = field.meta == FieldPlan::Meta::kNone && field.binding != nullptr && !field.binding->options.blocking &&
               field.simple_leaf != nullptr;
  if (field.def->arguments.empty() && node.arguments.empty()) return true;  // nothing to coerce (most fields)
  // The same literal nodes, or the same variables, coerce to the same value.
  std::string identity = fmt::format("{}", fmt::ptr(&field.def->arguments));
  for (const language::Argument& argument : node.arguments) {
    // A variable enters the identity by name, a literal by its address: two fields that pass $n to
    // the same argument of the same definition share one coerced value, while a 5 written in two
    // places is coerced twice.
    identity += argument.name.value;
    if (argument.value.kind == language::ValueKind::kVariable)
      identity += fmt::format("=${}\n", argument.value.text);
    else
      identity += fmt::format("={}\n", fmt::ptr(&argument.value));
  }
  if (auto shared = coerced_.find(identity); shared != coerced_.end()) {
    field.args = shared->second;
  } else {
    uint64_t bytes =
        ArgumentValuesBytes(node.arguments, [this](std::string_view name) { return VariableBytes(name); });
    // Subtracts instead of adding, which cannot wrap because argument_bytes_ stays within the
    // limit: of 100 bytes with 70 used, 30 more pass and 31 are refused. Measuring comes before
    // coercion, so a refused value is not built, and a shared value is charged once.
    if (bytes > limits_.max_argument_bytes - argument_bytes_) return false;
    argument_bytes_ += bytes;
    auto coerced = CoerceArgumentValues(field.def->arguments, node.arguments, variables_, node.loc);
    if (!coerced) {
      // Not shared: the error names this field's own locations.
      field.args_error = std::make_unique<GraphQLError>(std::move(coerced.error()));
    } else {
      field.args = Arguments(std::move(*coerced));
      coerced_.emplace(std::move(identity), field.args);
    }
  }
  if (field.args_error) field.fast = false;
  return true;
}

uint64_t Planner::VariableBytes(std::string_view name) {
  auto [known, added] = variable_bytes_.emplace(name, 0);
  if (added) {
    const boost::json::value* value = variables_.if_contains(name);
    known->second = value == nullptr ? 0 : ValueBytes(*value);
  }
  return known->second;
}

bool Planner::PlanSubselections(SelectionPlan& plan, std::vector<SelectionPlan*>& todo) {
  for (FieldPlan& field : plan.fields) {
    const Type* named = field.def->type->Named();
    if (!named->IsComposite()) continue;
    // The merged nodes' selections are collected together: `a { x } a { y }` gives a sub-plan with
    // both x and y.
    std::vector<const language::SelectionSet*> sets;
    for (const language::Field* node : field.nodes)
      if (node->selection_set) sets.push_back(&*node->selection_set);
    std::vector<const Type*> object_types;
    if (named->IsAbstract()) {
      object_types = named->possible_types();
    } else {
      object_types.push_back(named);
    }
    for (const Type* object_type : object_types) {
      Collected collected;
      if (!Collect(object_type, sets, collected)) return false;
      field.subplans.emplace_back(object_type, Intern(object_type, std::move(collected), todo));
    }
  }
  return true;
}

// FieldPlan::reach of every field below root, each shared plan once, depth
// first without recursion. (A plan that contains itself is refused by the
// cost check before.)
void Planner::ComputeReach(SelectionPlan& root) {
  std::unordered_map<const SelectionPlan*, uint32_t> height;  // of a plan: the largest reach of its fields
  std::vector<SelectionPlan*> stack{&root};
  while (!stack.empty()) {
    SelectionPlan* plan = stack.back();
    bool ready = true;
    // A plan stays on the stack until its sub-plans have a height, so children are finished before
    // parents. It may be pushed twice when two fields share it; the test after the pop drops the
    // second copy.
    for (const FieldPlan& field : plan->fields)
      for (const auto& [type, subplan] : field.subplans)
        if (!height.contains(subplan)) {
          ready = false;
          stack.push_back(const_cast<SelectionPlan*>(subplan));
        }
    if (!ready) continue;
    stack.pop_back();
    if (height.contains(plan)) continue;
    uint32_t highest = 0;
    for (FieldPlan& field : plan->fields) {
      uint32_t below = 0;
      for (const auto& [type, subplan] : field.subplans) below = std::max(below, height[subplan]);
      // Counts the levels below a field: in `a { b { c } }` c gets 0, b gets 1 and a gets 2.
      field.reach = field.subplans.empty() ? 0 : below + 1;
      highest = std::max(highest, field.reach);
    }
    height[plan] = highest;
  }
}

// The estimated cost of the plans below root, each shared plan computed once,
// depth first without recursion. The introspection below `__schema` and
// `__type` is summed apart: it has its own limit.
Planner::Costs Planner::Cost(const SelectionPlan& root) const {
  // One above the larger limit, so that a capped sum still exceeds both: limits of 1000 and 500
  // give 1001.
  const uint64_t cap = std::max(limits_.max_cost, limits_.max_introspection_cost) + 1;
  auto add = [cap](Costs a, Costs b) { return Costs{Add(a.data, b.data, cap), Add(a.introspection, b.introspection, cap)}; };
  enum State : uint8_t { kOpen, kDone };
  struct Known {
    State state;
    Costs cost;
  };
  std::unordered_map<const SelectionPlan*, Known> known;
  struct Frame {
    const SelectionPlan* plan;
    size_t field;
  };
  std::vector<Frame> stack{{&root, 0}};
  known[&root] = Known{kOpen, {}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    Known& own = known[frame.plan];
    if (frame.field == frame.plan->fields.size()) {
      own.state = kDone;
      stack.pop_back();
      continue;
    }
    const FieldPlan& field = frame.plan->fields[frame.field];
    // The sub-plans first.
    const SelectionPlan* unknown = nullptr;
    Costs below;
    for (const auto& [type, subplan] : field.subplans) {
      auto found = known.find(subplan);
      if (found == known.end()) {
        unknown = subplan;
        break;
      }
      // A plan that contains itself only comes from a fragment cycle, which
      // validation refuses: its answer would have no end.
      if (found->second.state == kOpen) return Costs{cap, cap};
      // The largest and not the sum, since an object has just one of the possible types when the
      // query runs. The two parts may take their maximum from different types, which errs on the
      // high side.
      below.data = std::max(below.data, found->second.cost.data);
      below.introspection = std::max(below.introspection, found->second.cost.introspection);
    }
    if (unknown != nullptr) {
      // The field index stays where it is, so this field is tried again when the sub-plan is done.
      // Until then kOpen marks the sub-plan as being on the stack, which is how a cycle shows.
      known[unknown] = Known{kOpen, {}};
      stack.push_back(Frame{unknown, 0});
      continue;
    }
    uint64_t cost = field.binding != nullptr && field.binding->options.blocking ? limits_.blocking_field_cost : 1;
    Costs total;
    // A list multiplies what lies below it, not the field's own cost: with an estimate of 10, a
    // list of objects with two plain fields costs 10 * 2 + 1 = 21, and a list of lists counts 10 *
    // 10 items. A list of leaves has no sub-plans and costs its own share alone.
    if (!field.subplans.empty()) {
      uint64_t items = 1;
      for (const Type* type = field.def->type; type->IsList() || type->IsNonNull(); type = type->of_type())
        if (type->IsList()) items = Multiply(items, limits_.list_size_estimate, cap);
      total = Costs{Multiply(items, below.data, cap), Multiply(items, below.introspection, cap)};
    }
    // Both parts move to the introspection side and data becomes 0, so asking for the schema does
    // not use up the limit meant for data.
    if (IsIntrospection(field)) {
      total = Costs{0, Add(cost, Add(total.data, total.introspection, cap), cap)};
    } else {
      total.data = Add(total.data, cost, cap);
    }
    Known& again = known[frame.plan];  // known may have grown
    again.cost = add(again.cost, total);
    ++frame.field;
  }
  return known[&root].cost;
}

}  // namespace graphql::detail
