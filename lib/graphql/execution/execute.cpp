// The execution of one operation (GraphQL specification, October 2021,
// sections 6.3 and 6.4): resolver calls and value completion with null
// propagation. What runs where and when is the scheduler's (scheduler.h); the
// plans of the selection sets are the planner's (plan.h).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "graphql/execution/executor_internals.h"
#include "graphql/execution/guard.h"
#include "graphql/execution/introspection.h"
#include "graphql/execution/outcome.h"
#include "graphql/execution/plan.h"
#include "graphql/execution/response.h"
#include "graphql/execution/scheduler.h"
#include "graphql/execution/values.h"
#include "graphql/type/scalars.h"

namespace graphql::detail {
namespace {

// --- response paths -----------------------------------------------------------

// A response path as kept for a field that completes later.
struct SavedPath {
  // Response keys and list indexes from the root down, as the error will report them.
  std::vector<PathSegment> segments;
  // One number per segment, compared position by position to sort errors: the second field, its
  // first item, the third field there give {1, 0, 2}.
  std::vector<uint32_t> order;
  // Whether null may stand at each segment. The three vectors grow together, so one index fits all
  // of them.
  std::vector<bool> nullable;
};

// A parent-linked path on the stack; `base` roots a path resumed later.
struct Path {
  // Points into a caller's stack frame, so a chain is valid only while those calls run; work that
  // finishes later takes a SavedPath instead.
  const Path* prev = nullptr;
  const std::string* key = nullptr;  // null for a list index
  // Read only when key is null.
  int64_t index = 0;
  uint32_t order = 0;  // the field's position in its selection, or the index
  bool nullable = true;
  // When set, this node adds no segment of its own: the saved segments stand for everything up to
  // here, and prev is not followed.
  const SavedPath* base = nullptr;
};

// Walks from the innermost node outwards, then appends the nodes in reverse so that the result
// reads from the root. If the walk meets a node with a base, a copy of the base comes first: a
// base of hero, friends with the nodes 1 and name below it gives hero, friends, 1, name.
SavedPath Materialize(const Path& path) {
  std::vector<const Path*> chain;
  const SavedPath* base = nullptr;
  for (const Path* node = &path; node != nullptr; node = node->prev) {
    if (node->base != nullptr) {
      base = node->base;
      break;
    }
    chain.push_back(node);
  }
  SavedPath out;
  if (base != nullptr) out = *base;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->key != nullptr)
      out.segments.emplace_back(std::in_place_index<0>, *(*it)->key);
    else
      out.segments.emplace_back(std::in_place_index<1>, (*it)->index);
    out.order.push_back((*it)->order);
    out.nullable.push_back((*it)->nullable);
  }
  return out;
}

// The object whose fields are being resolved.
struct Parent {
  // Handed to bound resolvers as an untyped pointer; CompleteObject compares the C++ types before
  // it fills this in.
  const void* object = nullptr;
  // Set instead of object when the parent is a JSON object. Its fields are then looked up by name
  // and bound resolvers are not called.
  const boost::json::object* json = nullptr;
  // The owner of object, itself owned elsewhere. StartBlocking copies it so that the object lives
  // as long as the task that reads it.
  const std::shared_ptr<const void>* keep = nullptr;
};

// A text in the result tree's arena.
ResultValue StringIn(Arena& arena, std::string_view text) {
  ResultValue value;
  value.kind = ResultValue::kString;
  // Copied because the resolver's string ends long before the result tree does; the arena belongs
  // to the tree.
  value.text = arena.Copy(text);
  value.size = static_cast<uint32_t>(text.size());
  return value;
}

// Writes the common leaf values (a string for String, ID and enums, a 32-bit
// integer, a finite double, a boolean, or null) straight into the result;
// false for anything that needs the full coercion.
struct SimpleLeaf {
  Arena& arena;
  const FieldPlan& field;
  ResultValue* out;
  size_t& borrowed_bytes;  // bytes of the texts the tree points to outside its arena

  bool operator()(std::monostate) const {
    *out = ResultValue();
    return true;
  }
  bool operator()(bool flag) const {
    if (field.leaf != LeafKind::kBoolean) return false;
    out->kind = ResultValue::kBool;
    out->boolean = flag;
    return true;
  }
  bool operator()(int64_t number) const {
    if (field.leaf != LeafKind::kInt || number < INT32_MIN || number > INT32_MAX) return false;
    out->kind = ResultValue::kInt;
    out->integer = number;
    return true;
  }
  bool operator()(double number) const {
    if (field.leaf != LeafKind::kFloat || !std::isfinite(number)) return false;
    out->kind = ResultValue::kFloat;
    out->number = number;
    return true;
  }
  bool operator()(const std::string& text) const {
    if (!IsText(text)) return false;
    *out = StringIn(arena, text);
    return true;
  }
  bool operator()(const Resolved::Borrowed& borrowed) const {
    std::string_view text(borrowed.data, borrowed.size);
    if (!IsText(text)) return false;
    // The parent object is in the tree's keep list, so the text stays valid.
    borrowed_bytes += text.size();
    out->kind = ResultValue::kString;
    out->text = text.data();
    out->size = static_cast<uint32_t>(text.size());
    return true;
  }
  bool IsText(std::string_view text) const {
    if (field.leaf == LeafKind::kEnum) return field.leaf_type->FindEnumValue(text) != nullptr;
    return field.leaf == LeafKind::kString || field.leaf == LeafKind::kID;
  }
};

// The level of the fields whose resolvers run on the executor thread, for
// the keys they queue; the previous level comes back at the end.
class LevelScope {
 public:
  // SetLevel returns the level it replaces. Selections nest on the stack: while a field at level 1
  // completes an object, its fields run at level 2, and the destructor puts 1 back before the next
  // sibling runs.
  LevelScope(Scheduler& scheduler, int level)
      : scheduler_(scheduler), previous_(scheduler.SetLevel(static_cast<uint32_t>(level))) {}
  ~LevelScope() { scheduler_.SetLevel(previous_); }
  // A copy would set the level back a second time, at the wrong moment.
  LevelScope(const LevelScope&) = delete;
  LevelScope& operator=(const LevelScope&) = delete;

 private:
  Scheduler& scheduler_;
  uint32_t previous_;
};

// --- the execution of one request ---------------------------------------------------

class Execution {
 public:
  Execution(const Executor& executor, const Executor::Internals& internals, const base::Context& ctx,
            std::shared_ptr<const language::Document> owner, const language::Document& document,
            const language::OperationDefinition& operation, boost::json::object variables)
      : schema_(executor.schema()),
        options_(executor.options()),
        internals_(internals),
        ctx_(ctx),
        owner_(std::move(owner)),
        operation_(operation),
        variables_(std::move(variables)),
        tree_(std::make_shared<ResultTree>()),
        arena_(tree_->arena),
        scheduler_(std::make_shared<Scheduler>(ctx_, *options_.workers, options_.max_in_flight,
                                               options_.inline_lone_blocking)),
        late_([this](Outcome late) { errors_.push_back(std::move(*late.error)); }) {
    // Fragments are indexed by name once, for the planner to look up spreads. The entries point
    // into the document, which must outlive this object.
    for (const language::Definition& definition : document.definitions)
      if (const auto* fragment = definition.AsFragment()) fragments_.emplace(fragment->name.value, fragment);
  }

  ExecutionResult Run() {
    ExecutionResult result;
    const Type* root_type = schema_.RootType(operation_.operation);
    auto found = internals_.resolvers.find(root_type);
    if (found == internals_.resolvers.end() || !found->second.root) {
      result.errors.emplace_back(fmt::format("Type \"{}\" has no resolvers.", root_type->name()));
      result.tree = tree_;
      return result;
    }
    Planner planner(schema_, internals_.resolvers, fragments_, variables_, arena_,
                    CostLimits{.max_cost = options_.max_cost,
                               .max_introspection_cost = options_.max_introspection_cost,
                               .list_size_estimate = options_.list_size_estimate,
                               .blocking_field_cost = options_.blocking_field_cost,
                               .max_argument_bytes = options_.max_argument_bytes});
    auto root_plan = planner.Plan(root_type, operation_);
    if (!root_plan) {
      result.errors.push_back(std::move(root_plan.error()));
      return result;
    }
    ScopeGuard scope(scheduler_.get());
    std::optional<Outcome> settled;
    // However Run ends, an exception included, no call of the request runs
    // any more afterwards: workers point into this object and the plan.
    FinishGuard finish(*scheduler_);
    if (scheduler_->Start()) {
      Parent parent{found->second.root.get(), nullptr, &found->second.root};
      tree_->keep.push_back(found->second.root);
      ResultValue* root = &tree_->root;
      Outcome outcome = operation_.operation == language::OperationType::kMutation
                            ? ExecuteSerially(**root_plan, parent, root)
                            : ExecuteSelection(**root_plan, parent, nullptr, 0, root);
      if (outcome.kind == Outcome::kPending) {
        outcome.future->Then([&](Outcome arrived) { settled.emplace(std::move(arrived)); });
        scheduler_->RunUntil([&] { return settled.has_value(); });
      } else {
        settled.emplace(std::move(outcome));
      }
      // Every field that was started settles before the request ends.
      scheduler_->RunUntil([&] { return outstanding_ == 0; });
    }
    TooLarge();  // the values written last count too
    finish.Now();
    result.tree = tree_;
    if (too_large_) {
      result.errors
          .emplace_back(fmt::format("The answer exceeds the size limit of {} bytes.", options_.max_answer_bytes))
          .limit = true;
      result.tree = nullptr;
      return result;
    }
    if (settled && settled->kind == Outcome::kFailed) {
      errors_.push_back(std::move(*settled->error));
      tree_->root = ResultValue();
    }
    result.errors = OrderedErrors();
    if (scheduler_->cancelled()) {
      result.errors.emplace_back(std::string(base::kContextCanceled.text));
      result.tree = nullptr;
    }
    return result;
  }

 private:
  class FinishGuard {
   public:
    explicit FinishGuard(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~FinishGuard() {
      if (done_) return;
      scheduler_.Abort();
      scheduler_.Finish();
    }
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;
    void Now() {
      done_ = true;
      scheduler_.Finish();
    }

   private:
    Scheduler& scheduler_;
    bool done_ = false;
  };

  // Whether the answer has outgrown its bound; the first time, the request
  // stops: nothing more is resolved, and it answers only that error.
  bool TooLarge() {
    if (too_large_) return true;
    if (arena_.used() + borrowed_bytes_ <= options_.max_answer_bytes) return false;
    too_large_ = true;
    scheduler_->Abort();
    return true;
  }

  // --- errors ---------------------------------------------------------------------

  FieldError LocatedError(std::string message, const FieldPlan& field, const Path& path) const {
    std::vector<SourceLocation> locations;
    for (const language::Field* node : field.nodes) locations.push_back(node->loc.ToSourceLocation());
    SavedPath saved = Materialize(path);
    return FieldError{GraphQLError(std::move(message), std::move(locations), std::move(saved.segments)),
                      std::move(saved.order), Boundary(saved.nullable)};
  }

  // How much of an error's path a failure there makes null: up to the
  // nearest nullable position.
  static size_t Boundary(const std::vector<bool>& nullable) {
    for (size_t i = nullable.size(); i > 0; --i)
      if (nullable[i - 1]) return i;
    return 0;
  }

  // The error of a selection set that could not be collected, at the path of
  // the object being completed (none for the root).
  FieldError PlanFailure(const GraphQLError& error, const Path* path) const {
    FieldError out{error, {}, 0};
    if (path == nullptr) return out;
    SavedPath saved = Materialize(*path);
    out.error.path = std::move(saved.segments);
    out.order = std::move(saved.order);
    out.boundary = Boundary(saved.nullable);
    return out;
  }

  // The errors in response order, as graphql-js reports them when every
  // resolver answers at once: within a position that a failure made null,
  // the fields after the failing one do not run there, so their errors (and
  // further failures) are left out here too. The answer thus does not depend
  // on which resolvers block or in which order values arrive.
  std::vector<GraphQLError> OrderedErrors() {
    // Compares lexicographically, so {0, 2} comes before {1}, and {1} before {1, 0}. The sort is
    // stable, so errors at the same position keep the order in which they were recorded.
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const FieldError& a, const FieldError& b) { return a.order < b.order; });
    // Paths of the positions already made null by an error that was kept.
    std::set<std::vector<uint32_t>> nulled;
    std::vector<GraphQLError> out;
    std::vector<uint32_t> prefix;
    for (FieldError& entry : errors_) {
      prefix.clear();
      // The empty prefix stands for the whole data: once an error with boundary 0 is kept,
      // everything after it is left out.
      bool inside = nulled.contains(prefix);
      // Tries each longer prefix of the error's path until one is a nulled position. If {1, 0, 2}
      // was kept with boundary 1, then {1} is nulled, so an error at {1, 3} is skipped while one
      // at {2} is reported.
      for (size_t i = 0; i < entry.order.size() && !inside; ++i) {
        prefix.push_back(entry.order[i]);
        inside = nulled.contains(prefix);
      }
      if (inside) continue;
      // Only a kept error marks its position. A skipped one lies inside a null that is already
      // there and must not hide others.
      nulled.emplace(entry.order.begin(), entry.order.begin() + static_cast<ptrdiff_t>(entry.boundary));
      out.push_back(std::move(entry.error));
    }
    return out;
  }

  // --- executing ------------------------------------------------------------------

  // ExecuteSelectionSet (section 6.3): every field is started before any is
  // awaited; the object is written to *out at once, its pending fields fill in later.
  Outcome ExecuteSelection(const SelectionPlan& plan, const Parent& parent, const Path* path, int depth,
                           ResultValue* out) {
    if (TooLarge()) return Outcome::Done();
    if (plan.error) return Outcome::Failed(PlanFailure(*plan.error, path));
    LevelScope level(*scheduler_, depth);
    const size_t count = plan.fields.size();
    ResultField* fields = arena_.AllocateArray<ResultField>(count);
    std::vector<std::shared_ptr<Future>> pending;
    for (size_t i = 0; i < count; ++i) {
      const FieldPlan& field = plan.fields[i];
      ResultField* slot = new (&fields[i]) ResultField{field.result_key, field.result_key_size, {}};
      Outcome outcome;
      if (field.fast && parent.json == nullptr) {
        // A data member read in place, or an inline resolver of a scalar
        // field: most fields end here.
        if (field.binding->member.kind != MemberLeaf::Kind::kNone && StoreMember(field, parent.object, &slot->value))
          continue;
        Resolved resolved = CallResolver(*field.binding, parent.object, field.args);
        if (StoreSimpleLeaf(field, resolved.storage(), &slot->value) &&
            (!field.non_null || slot->value.kind != ResultValue::kNull))
          continue;
        Path child{path, &field.key, 0, field.index, field.nullable};
        outcome = Catch(Complete(field.def->type, field, std::move(resolved), child, depth, &slot->value),
                        field.def->type, &slot->value);
      } else {
        Path child{path, &field.key, 0, field.index, field.nullable};
        outcome = ExecuteField(field, parent, child, depth, &slot->value);
      }
      if (outcome.kind == Outcome::kFailed) {
        Abandon(pending, late_);
        return outcome;
      }
      if (outcome.kind == Outcome::kPending) pending.push_back(std::move(outcome.future));
    }
    out->kind = ResultValue::kObject;
    out->size = static_cast<uint32_t>(count);
    out->fields = fields;
    if (pending.empty()) return Outcome::Done();
    return JoinAll(std::move(pending), late_);
  }

  // Mutations: each root field, with everything below it, before the next (section 6.2.2).
  Outcome ExecuteSerially(const SelectionPlan& plan, const Parent& parent, ResultValue* out) {
    if (plan.error) return Outcome::Failed(PlanFailure(*plan.error, nullptr));
    LevelScope level(*scheduler_, 0);
    const size_t count = plan.fields.size();
    ResultField* fields = arena_.AllocateArray<ResultField>(count);
    for (size_t i = 0; i < count; ++i) {
      const FieldPlan& field = plan.fields[i];
      ResultField* slot = new (&fields[i]) ResultField{field.result_key, field.result_key_size, {}};
      Path child{nullptr, &field.key, 0, field.index, field.nullable};
      Outcome outcome = ExecuteField(field, parent, child, 0, &slot->value);
      if (outcome.kind == Outcome::kPending) {
        std::optional<Outcome> settled;
        outcome.future->Then([&](Outcome arrived) { settled.emplace(std::move(arrived)); });
        if (!scheduler_->RunUntil([&] { return settled.has_value(); })) return Outcome::Done();  // cancelled
        outcome = std::move(*settled);
      }
      if (outcome.kind == Outcome::kFailed) return outcome;
    }
    out->kind = ResultValue::kObject;
    out->size = static_cast<uint32_t>(count);
    out->fields = fields;
    return Outcome::Done();
  }

  // ExecuteField (section 6.4): resolve, then complete; errors end at nullable positions.
  Outcome ExecuteField(const FieldPlan& field, const Parent& parent, const Path& path, int depth, ResultValue* out) {
    // The parent's type is known from the plan, so no resolver is needed, and this works for JSON
    // parents too.
    if (field.meta == FieldPlan::Meta::kTypename) {
      *out = StringValue(field.parent_type->name());
      return Outcome::Done();
    }
    const Type* type = field.def->type;
    // The planner found the arguments invalid but left the failure to the field, so it can be
    // caught at a nullable position like a resolver's error. The locations from the planner
    // replace those of the field.
    if (field.args_error) {
      FieldError error = LocatedError(field.args_error->message, field, path);
      error.error.locations = field.args_error->locations;
      return Catch(Outcome::Failed(std::move(error)), type, out);
    }
    // A JSON parent skips the binding even if the type has one, since the resolver expects the
    // bound C++ object.
    if (field.binding != nullptr && parent.json == nullptr) {
      if (field.binding->options.blocking) return Catch(StartBlocking(field, parent, path, depth, out), type, out);
      Resolved resolved = CallResolver(*field.binding, parent.object, field.args);
      // The same shortcut as in ExecuteSelection, for fields that were not marked fast. When it
      // does not apply, resolved is still intact for Complete.
      if (field.simple_leaf != nullptr && StoreSimpleLeaf(field, resolved.storage(), out) &&
          (!field.non_null || out->kind != ResultValue::kNull))
        return Outcome::Done();
      return Catch(Complete(type, field, std::move(resolved), path, depth, out), type, out);
    }
    return Catch(Complete(type, field, ResolveWithoutBinding(field, parent), path, depth, out), type, out);
  }

  // Introspection meta fields, fields of JSON objects, and fields without a resolver.
  Resolved ResolveWithoutBinding(const FieldPlan& field, const Parent& parent) {
    if (field.meta == FieldPlan::Meta::kSchema) return ToResolved(SchemaView{&schema_});
    if (field.meta == FieldPlan::Meta::kType) {
      // Looked up in place: aliases share one name, which may be large.
      const boost::json::value* name = field.args.Find("name");
      const Type* type = name != nullptr && name->is_string() ? schema_.FindType(name->get_string()) : nullptr;
      return type == nullptr ? Resolved() : ToResolved(TypeView{&schema_, type});
    }
    if (parent.json != nullptr) {
      const boost::json::value* value = parent.json->if_contains(field.def->name);
      return value == nullptr ? Resolved() : Resolved(boost::json::value(*value));
    }
    return Resolved(base::Error(
        fmt::format("Field \"{}.{}\" has no resolver.", field.parent_type->name(), field.def->name)));
  }

  // Runs on the executor thread for inline fields and inside the scheduled task for blocking ones,
  // so it must not touch errors_, the arena or other state of the request that changes.
  Resolved CallResolver(const FieldBinding& binding, const void* object, const Arguments& args) const {
    return Guarded([&] { return binding.resolve(object, ctx_, args); }, "resolver failed");
  }

  // A nullable position takes a failure as null and records its error.
  Outcome Catch(Outcome outcome, const Type* type, ResultValue* out) {
    // A failure of a non-null type passes unchanged, so the caller one level up fails in turn and
    // hands it to its own Catch. For a field of type [Int!] a bad item fails the list, and the
    // field takes the null.
    if (type->IsNonNull() || outcome.kind == Outcome::kDone) return outcome;
    // The outcome is not known yet, so the same handling is attached for when it arrives. The slot
    // pointer stays valid because slots live in the arena.
    if (outcome.kind == Outcome::kPending)
      return Chain(std::move(outcome), [this, out](Outcome arrived) { return RecordFailure(std::move(arrived), out); });
    return RecordFailure(std::move(outcome), out);
  }

  Outcome RecordFailure(Outcome outcome, ResultValue* out) {
    if (outcome.kind != Outcome::kFailed) return outcome;
    // Errors are added as they happen, in no useful order; OrderedErrors sorts and filters them at
    // the end.
    errors_.push_back(std::move(*outcome.error));
    *out = ResultValue();
    return Outcome::Done();
  }

  ResultValue StringValue(std::string_view text) { return StringIn(arena_, text); }

  // CompleteValue (section 6.4.3): writes the completed value to *out.
  Outcome Complete(const Type* type, const FieldPlan& field, Resolved&& resolved, const Path& path, int depth,
                   ResultValue* out) {
    // Errors and deferred values are dealt with before the type is looked at, so the rest of the
    // method has a plain value in hand.
    switch (resolved.kind()) {
      case Resolved::Kind::kError:
        return Outcome::Failed(LocatedError(resolved.error().message(), field, path));
      case Resolved::Kind::kDeferred: {
        Deferred<Resolved> deferred = resolved.deferred();
        // A value that is already there is completed at once, without a round through the
        // scheduler.
        if (!deferred.ready()) return Await(deferred, type, field, path, depth, out);
        const base::Result<Resolved>& value = deferred.slot()->value();
        if (!value) return Outcome::Failed(LocatedError(value.error().message(), field, path));
        // Copied out, as the slot gives only const access. The recursion also covers a deferred
        // value that holds an error or another deferred one.
        return Complete(type, field, Resolved(*value), path, depth, out);
      }
      default:
        break;
    }
    // The inner type is completed into the same slot first and the null test follows. For [Int!]!
    // this peels the outer mark here, and CompleteList meets the inner one for each item.
    if (type->IsNonNull()) {
      Outcome inner = Complete(type->of_type(), field, std::move(resolved), path, depth, out);
      if (inner.kind == Outcome::kDone) return CheckNonNull(std::move(inner), field, path, out);
      // This failure already has its message and path; testing for null as well would replace the
      // real cause.
      if (inner.kind == Outcome::kFailed) return inner;
      // The path nodes are on the stack and will be gone when the value arrives, so the chained
      // check gets a saved copy.
      auto saved = std::make_shared<SavedPath>(Materialize(path));
      return Chain(std::move(inner), [this, &field, saved, out](Outcome arrived) {
        // Adds no segment: Materialize returns the saved path as it is.
        Path root{nullptr, nullptr, 0, 0, true, saved.get()};
        return CheckNonNull(std::move(arrived), field, root, out);
      });
    }
    // Reached only with the non-null mark already removed, so null is a valid result here.
    if (resolved.is_null()) {
      *out = ResultValue();
      return Outcome::Done();
    }
    if (type->IsList()) return CompleteList(type, field, std::move(resolved), path, depth, out);
    if (type->IsLeaf()) return CompleteLeaf(*type, field, std::move(resolved), path, out);
    const Type* object_type = type;
    if (type->IsAbstract()) {
      auto runtime = ResolveRuntimeType(*type, field, resolved, path);
      if (!runtime) return Outcome::Failed(std::move(runtime.error()));
      object_type = *runtime;
    }
    return CompleteObject(object_type, field, std::move(resolved), path, depth, out);
  }

  Outcome CheckNonNull(Outcome outcome, const FieldPlan& field, const Path& path, const ResultValue* out) const {
    // Only a finished value is tested. A failed or pending outcome may leave null in the slot
    // without that being the answer.
    if (outcome.kind == Outcome::kDone && out->kind == ResultValue::kNull)
      return Outcome::Failed(LocatedError(
          fmt::format("Cannot return null for non-nullable field {}.{}.", field.parent_type->name(), field.def->name),
          field, path));
    return outcome;
  }

  Outcome CompleteList(const Type* type, const FieldPlan& field, Resolved&& resolved, const Path& path, int depth,
                       ResultValue* out) {
    std::vector<Resolved> from_json;
    std::vector<Resolved>* items = nullptr;
    if (resolved.kind() == Resolved::Kind::kList) {
      items = &resolved.list();
    } else if (auto* json = std::get_if<boost::json::value>(&resolved.storage()); json != nullptr && json->is_array()) {
      for (boost::json::value& item : json->get_array()) from_json.emplace_back(std::move(item));
      items = &from_json;
    } else {
      return Outcome::Failed(LocatedError(fmt::format("Expected Iterable, but did not find one for field \"{}.{}\".",
                                                      field.parent_type->name(), field.def->name),
                                          field, path));
    }
    // Objects check the bound as they start, lists here, and the whole answer at the end.
    if (TooLarge()) return Outcome::Done();
    const Type* item_type = type->of_type();
    const bool nullable_items = !item_type->IsNonNull();
    const size_t count = items->size();
    ResultValue* values = arena_.AllocateArray<ResultValue>(count);
    std::vector<std::shared_ptr<Future>> pending;
    for (size_t i = 0; i < count; ++i) {
      ResultValue* slot = new (&values[i]) ResultValue();
      Path item_path{&path, nullptr, static_cast<int64_t>(i), static_cast<uint32_t>(i), nullable_items};
      Outcome outcome = Catch(Complete(item_type, field, std::move((*items)[i]), item_path, depth, slot), item_type, slot);
      if (outcome.kind == Outcome::kFailed) {
        Abandon(pending, late_);
        return outcome;
      }
      if (outcome.kind == Outcome::kPending) pending.push_back(std::move(outcome.future));
    }
    out->kind = ResultValue::kList;
    out->size = static_cast<uint32_t>(count);
    out->items = values;
    if (pending.empty()) return Outcome::Done();
    return JoinAll(std::move(pending), late_);
  }

  Outcome CompleteLeaf(const Type& type, const FieldPlan& field, Resolved&& resolved, const Path& path,
                       ResultValue* out) {
    // Lists and objects have no leaf form, whatever the scalar type, so they fail before any
    // coercion is tried.
    if (resolved.kind() != Resolved::Kind::kScalar)
      return Outcome::Failed(LocatedError(
          fmt::format("Expected a value of type \"{}\" for field \"{}.{}\", but the resolver returned {}.",
                      type.name(), field.parent_type->name(), field.def->name,
                      resolved.kind() == Resolved::Kind::kList ? "a list" : "an object"),
          field, path));
    // List items and deferred values come here without having tried the shortcut, so it gets its
    // chance before the detour through JSON.
    if (StoreSimpleLeaf(field, resolved.storage(), out)) return Outcome::Done();
    base::Result<boost::json::value> serialized = SerializeLeaf(type, resolved.ScalarToJSON());
    if (!serialized) return Outcome::Failed(LocatedError(serialized.error().message(), field, path));
    *out = FromJSONValue(*serialized, arena_);
    return Outcome::Done();
  }

  // The common leaf values (a string for String, ID and enums, a 32-bit
  // integer, a finite double, a boolean, or null) straight into the result;
  // false for anything that needs the full coercion.
  bool StoreSimpleLeaf(const FieldPlan& field, const Resolved::Storage& storage, ResultValue* out) {
    SimpleLeaf store{arena_, field, out, borrowed_bytes_};
    // The usual alternatives first: texts, then numbers and flags.
    if (const auto* borrowed = std::get_if<Resolved::Borrowed>(&storage)) return store(*borrowed);
    if (const auto* text = std::get_if<std::string>(&storage)) return store(*text);
    if (const auto* number = std::get_if<int64_t>(&storage)) return store(*number);
    if (const auto* number = std::get_if<double>(&storage)) return store(*number);
    if (const auto* flag = std::get_if<bool>(&storage)) return store(*flag);
    if (std::holds_alternative<std::monostate>(storage)) return store(std::monostate());
    return false;
  }

  // A data member (MemberLeaf) read in place, as StoreSimpleLeaf stores what
  // its resolver returns; false where that takes more than the simple path
  // (a null for a non-null field, a number of another type): the resolver
  // is called then.
  bool StoreMember(const FieldPlan& field, const void* object, ResultValue* out) {
    const MemberLeaf& member = field.binding->member;
    const void* at = member.Locate(object);
    switch (member.kind) {
      case MemberLeaf::Kind::kString: return StoreBorrowed(field, *static_cast<const std::string*>(at), out);
      case MemberLeaf::Kind::kOptionalString: {
        const auto& text = *static_cast<const std::optional<std::string>*>(at);
        if (text) return StoreBorrowed(field, *text, out);
        if (field.non_null) return false;
        *out = ResultValue();
        return true;
      }
      case MemberLeaf::Kind::kInt64: return StoreInt(field, *static_cast<const int64_t*>(at), out);
      case MemberLeaf::Kind::kInt32: return StoreInt(field, *static_cast<const int32_t*>(at), out);
      case MemberLeaf::Kind::kDouble: {
        double number = *static_cast<const double*>(at);
        if (field.leaf != LeafKind::kFloat || !std::isfinite(number)) return false;
        out->kind = ResultValue::kFloat;
        out->number = number;
        return true;
      }
      case MemberLeaf::Kind::kBool:
        if (field.leaf != LeafKind::kBoolean) return false;
        out->kind = ResultValue::kBool;
        out->boolean = *static_cast<const bool*>(at);
        return true;
      case MemberLeaf::Kind::kNone: return false;
    }
    return false;
  }

  static bool StoreInt(const FieldPlan& field, int64_t number, ResultValue* out) {
    if (field.leaf != LeafKind::kInt || number < INT32_MIN || number > INT32_MAX) return false;
    out->kind = ResultValue::kInt;
    out->integer = number;
    return true;
  }

  // The parent object is in the tree's keep list, so the text stays valid.
  static bool StoreBorrowed(const FieldPlan& field, const std::string& text, ResultValue* out) {
    if (field.leaf == LeafKind::kEnum ? field.leaf_type->FindEnumValue(text) == nullptr
                                      : field.leaf != LeafKind::kString && field.leaf != LeafKind::kID)
      return false;
    out->kind = ResultValue::kString;
    out->text = text.data();
    out->size = static_cast<uint32_t>(text.size());
    return true;
  }

  // ResolveAbstractType (section 6.4.3), with graphql-js's messages where
  // graphql-js has the case.
  std::expected<const Type*, FieldError> ResolveRuntimeType(const Type& abstract, const FieldPlan& field,
                                                            const Resolved& resolved, const Path& path) const {
    // Looks for the type's name in three places: the name carried by the object value, then the
    // only possible type bound to its C++ class, or __typename for a JSON object. The name found
    // must then pass three checks against the schema.
    std::string name;
    if (resolved.kind() == Resolved::Kind::kObject) {
      const ObjectValue& object = resolved.object();
      name = object.type_name;
      if (name.empty()) {
        // The one possible type bound to this C++ wrapper.
        int matches = 0;
        // If Cat and Dog are bound to different C++ classes, exactly one matches. If both are
        // bound to the same class, matches is 2 and the name must be given with the value.
        for (const Type* candidate : abstract.possible_types()) {
          auto found = internals_.resolvers.find(candidate);
          if (found != internals_.resolvers.end() && found->second.binding->cpp_type == object.cpp_type) {
            name = candidate->name();
            ++matches;
          }
        }
        if (matches != 1)
          return std::unexpected(LocatedError(
              fmt::format("Abstract type \"{}\" must resolve to an Object type at runtime for field \"{}.{}\". "
                          "The C++ value fits {} of its possible types; name the type with graphql::As().",
                          abstract.name(), field.parent_type->name(), field.def->name, matches),
              field, path));
      }
    } else if (const auto* json = std::get_if<boost::json::value>(&resolved.storage()); json && json->is_object()) {
      const boost::json::value* type_name = json->get_object().if_contains("__typename");
      // A missing or non-string __typename leaves the name empty, which the next check reports.
      if (type_name != nullptr && type_name->is_string()) name = std::string(type_name->get_string());
    }
    if (name.empty())
      return std::unexpected(LocatedError(
          fmt::format("Abstract type \"{}\" must resolve to an Object type at runtime for field \"{}.{}\". Received "
                      "no type name.",
                      abstract.name(), field.parent_type->name(), field.def->name),
          field, path));
    // From here each check relies on the one before: the type exists, it is an object type, and it
    // belongs to this interface or union.
    const Type* runtime = schema_.FindType(name);
    if (runtime == nullptr)
      return std::unexpected(LocatedError(
          fmt::format("Abstract type \"{}\" was resolved to a type \"{}\" that does not exist inside the schema.",
                      abstract.name(), name),
          field, path));
    if (runtime->kind() != TypeKind::kObject)
      return std::unexpected(LocatedError(
          fmt::format("Abstract type \"{}\" was resolved to a non-object type \"{}\".", abstract.name(), name), field,
          path));
    if (!abstract.IsPossibleType(runtime))
      return std::unexpected(LocatedError(
          fmt::format("Runtime Object type \"{}\" is not a possible type for \"{}\".", name, abstract.name()), field,
          path));
    return runtime;
  }

  Outcome CompleteObject(const Type* type, const FieldPlan& field, Resolved&& resolved, const Path& path, int depth,
                         ResultValue* out) {
    // Depth counts objects, not lists; the root selection has depth 0. With a limit of 2, a { b {
    // c } } works if c is a leaf, while an object at c is reached with depth 2 and fails.
    if (depth >= options_.max_depth)
      return Outcome::Failed(LocatedError("The query is nested too deeply.", field, path));
    // Planned per object type, since an abstract field may need different fields for each runtime
    // type.
    const SelectionPlan& plan = *field.SubPlan(type);
    if (const auto* json = std::get_if<boost::json::value>(&resolved.storage()); json && json->is_object()) {
      // Points into resolved, which lasts for this call. That is enough: member values are copied
      // out, and fields of a JSON parent are not sent to StartBlocking.
      Parent parent{nullptr, &json->get_object(), nullptr};
      return ExecuteSelection(plan, parent, &path, depth + 1, out);
    }
    if (resolved.kind() != Resolved::Kind::kObject)
      return Outcome::Failed(LocatedError(fmt::format("Expected value of type \"{}\" for field \"{}.{}\", but the "
                                                      "resolver returned a {}.",
                                                      type->name(), field.parent_type->name(), field.def->name,
                                                      resolved.kind() == Resolved::Kind::kList ? "list" : "scalar"),
                                          field, path));
    const ObjectValue& object = resolved.object();
    if (plan.resolvers == nullptr)
      return Outcome::Failed(
          LocatedError(fmt::format("No resolvers are bound for type \"{}\".", type->name()), field, path));
    // Resolvers take the object as an untyped pointer, so a value of another class must be turned
    // away before any of them is called.
    if (plan.resolvers->binding->cpp_type != object.cpp_type)
      return Outcome::Failed(LocatedError(
          fmt::format("Field \"{}.{}\" returned a C++ object that is not bound to type \"{}\".",
                      field.parent_type->name(), field.def->name, type->name()),
          field, path));
    // keep points at the owner inside resolved; a blocking field copies it before this call
    // returns.
    Parent parent{object.object.get(), nullptr, &object.object};
    // Its borrowed strings go into the tree as they are; items of one list
    // usually share one owner, kept once.
    if (tree_->keep.empty() || tree_->keep.back().owner_before(object.object) ||
        object.object.owner_before(tree_->keep.back()))
      tree_->keep.push_back(object.object);
    return ExecuteSelection(plan, parent, &path, depth + 1, out);
  }

  // --- waiting ------------------------------------------------------------------------

  Outcome Await(const Deferred<Resolved>& deferred, const Type* type, const FieldPlan& field, const Path& path,
                int depth, ResultValue* out) {
    auto future = std::make_shared<Future>();
    // Counted before subscribing, since Run must not end while this field is open.
    ++outstanding_;
    auto saved = std::make_shared<SavedPath>(Materialize(path));
    // The deferred value may arrive after the request has ended. The callback then fails to lock
    // the scheduler and returns without touching self, which may no longer exist.
    std::weak_ptr<Scheduler> scheduler = scheduler_;
    Execution* self = this;
    const FieldPlan* plan = &field;
    // The callback does nothing but post: completion writes to the arena and to errors_, which
    // belong to the executor thread.
    deferred.Subscribe([scheduler, self, future, type, plan, saved, depth, out](const base::Result<Resolved>& value) {
      auto request = scheduler.lock();
      if (!request) return;
      // Dropped when the request is over.
      request->Post([self, future, type, plan, saved, depth, out, value = base::Result<Resolved>(value)]() mutable {
        // Counted down first; whatever Complete starts below counts itself.
        --self->outstanding_;
        Path root{nullptr, nullptr, 0, 0, true, saved.get()};
        if (!value) {
          Future::Resolve(future, Outcome::Failed(self->LocatedError(value.error().message(), *plan, root)));
          return;
        }
        Future::Resolve(future, self->Complete(type, *plan, std::move(*value), root, depth, out));
      });
    });
    return Outcome::Pending(future);
  }

  Outcome StartBlocking(const FieldPlan& field, const Parent& parent, const Path& path, int depth, ResultValue* out) {
    auto future = std::make_shared<Future>();
    ++outstanding_;
    auto saved = std::make_shared<SavedPath>(Materialize(path));
    // Taken now, because parent lives in the caller's frame and the resolver may run after that
    // frame is gone.
    std::shared_ptr<const void> keep = parent.keep != nullptr ? *parent.keep : nullptr;
    Execution* self = this;
    const FieldPlan* plan = &field;
    Scheduler::Source source{plan->def, static_cast<uint32_t>(depth), plan->reach};
    // Works in two steps. The task itself calls the resolver and changes nothing of the request;
    // the function it returns does the counting and the completion, which must happen on the
    // executor thread.
    scheduler_->StartBlocking(source, [self, future, plan, keep, saved, depth, out,
                                     object = parent.object]() -> std::function<void()> {
      Resolved resolved = self->CallResolver(*plan->binding, object, plan->args);
      resolved.Own();  // the parent may be gone by the time the executor completes it
      return [self, future, plan, saved, depth, out, resolved = std::move(resolved)]() mutable {
        --self->outstanding_;
        Path root{nullptr, nullptr, 0, 0, true, saved.get()};
        // The path was saved before the task was queued, so an error reads the same as from an
        // inline resolver. Resolving the future then passes the outcome to whoever waits on it.
        Future::Resolve(future, self->Complete(plan->def->type, *plan, std::move(resolved), root, depth, out));
      };
    });
    return Outcome::Pending(future);
  }

  const Schema& schema_;
  const ExecutorOptions& options_;
  const Executor::Internals& internals_;
  base::Context ctx_;
  std::shared_ptr<const language::Document> owner_;
  const language::OperationDefinition& operation_;
  boost::json::object variables_;
  Planner::Fragments fragments_;
  std::shared_ptr<ResultTree> tree_;
  Arena& arena_;
  std::shared_ptr<Scheduler> scheduler_;
  std::vector<FieldError> errors_;
  const LateFailure late_;
  size_t borrowed_bytes_ = 0;  // see SimpleLeaf
  bool too_large_ = false;
  size_t outstanding_ = 0;  // fields started and not settled; executor thread only
};

}  // namespace

ExecutionResult ExecuteOperation(const Executor& executor, const Executor::Internals& internals,
                                 const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                                 const language::Document& document, const language::OperationDefinition& operation,
                                 boost::json::object variables) {
  // What escapes the request (no memory, say) is its answer's error: nothing
  // of it runs any more by then (Execution::Run).
  try {
    Execution execution(executor, internals, ctx, std::move(owner), document, operation, std::move(variables));
    return execution.Run();
  } catch (const std::exception& exception) {
    ExecutionResult result;
    result.errors.emplace_back(exception.what());
    return result;
  }
}

}  // namespace graphql::detail
