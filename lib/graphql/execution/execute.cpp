// The execution of one operation (GraphQL specification, October 2021,
// section 6.3 and 6.4): field collection, resolver calls, value completion
// with null propagation, and the request's scheduling of blocking resolvers,
// deferred values and batch loaders (see lib/graphql/README.md).
#include <fmt/format.h>

#include <cmath>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "graphql/execution/executor_internals.h"
#include "graphql/execution/introspection.h"
#include "graphql/execution/response.h"
#include "graphql/execution/values.h"
#include "graphql/type/scalars.h"

namespace graphql::detail {
namespace {

// Field nesting beyond this is refused (fragments could otherwise expand a
// document without bound, and the executor recurses per level).
constexpr int kMaxExecutionDepth = 128;

enum class LeafKind { kInt, kFloat, kString, kBoolean, kID, kEnum, kCustom };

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

// --- response paths -----------------------------------------------------------

// A parent-linked path on the stack; `base` roots a path resumed later.
struct Path {
  const Path* prev = nullptr;
  const std::string* key = nullptr;
  int64_t index = 0;
  const std::vector<PathSegment>* base = nullptr;
};

std::vector<PathSegment> Materialize(const Path& path) {
  std::vector<const Path*> chain;
  const std::vector<PathSegment>* base = nullptr;
  for (const Path* node = &path; node != nullptr; node = node->prev) {
    if (node->base != nullptr) {
      base = node->base;
      break;
    }
    chain.push_back(node);
  }
  std::vector<PathSegment> out;
  if (base != nullptr) out = *base;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->key != nullptr)
      out.emplace_back(std::in_place_index<0>, *(*it)->key);
    else
      out.emplace_back(std::in_place_index<1>, (*it)->index);
  }
  return out;
}

// --- outcomes ----------------------------------------------------------------

class Future;

// How completing one response position ended: its value is written (kDone),
// it failed and the failure propagates to the nearest nullable position
// (kFailed), or it will end later (kPending). Values are written into result
// slots in place, so outcomes carry no value.
struct Outcome {
  enum Kind : uint8_t { kDone, kFailed, kPending };
  Kind kind = kDone;
  std::unique_ptr<GraphQLError> error;
  std::shared_ptr<Future> future;

  static Outcome Done() { return Outcome(); }
  static Outcome Failed(GraphQLError error) {
    Outcome out;
    out.kind = kFailed;
    out.error = std::make_unique<GraphQLError>(std::move(error));
    return out;
  }
  static Outcome Pending(std::shared_ptr<Future> future) {
    Outcome out;
    out.kind = kPending;
    out.future = std::move(future);
    return out;
  }
};

// An outcome that arrives later. Lives on the executor's thread only.
class Future {
 public:
  using Continuation = std::function<void(Outcome)>;

  // Settles the future; a pending outcome forwards its own settlement.
  static void Resolve(const std::shared_ptr<Future>& self, Outcome outcome) {
    if (outcome.kind == Outcome::kPending) {
      std::shared_ptr<Future> inner = std::move(outcome.future);
      inner->Then([self](Outcome arrived) { Resolve(self, std::move(arrived)); });
      return;
    }
    if (self->next_) {
      Continuation next = std::move(self->next_);
      self->next_ = nullptr;
      next(std::move(outcome));
    } else {
      self->early_.emplace(std::move(outcome));
    }
  }

  void Then(Continuation next) {
    if (early_) {
      Outcome outcome = std::move(*early_);
      early_.reset();
      next(std::move(outcome));
    } else {
      next_ = std::move(next);
    }
  }

 private:
  std::optional<Outcome> early_;
  Continuation next_;
};

// Applies f to the outcome now, or when it arrives.
template <class F>
Outcome Chain(Outcome outcome, F f) {
  if (outcome.kind != Outcome::kPending) return f(std::move(outcome));
  auto out = std::make_shared<Future>();
  outcome.future->Then([out, f = std::move(f)](Outcome arrived) mutable { Future::Resolve(out, f(std::move(arrived))); });
  return Outcome::Pending(out);
}

// Waits for several pending outcomes: done when all are done, failed at the first failure.
Outcome JoinAll(std::vector<std::shared_ptr<Future>> pending) {
  if (pending.empty()) return Outcome::Done();
  struct Join {
    size_t remaining;
    bool settled = false;
  };
  auto join = std::make_shared<Join>(Join{pending.size()});
  auto out = std::make_shared<Future>();
  for (auto& future : pending) {
    future->Then([join, out](Outcome arrived) {
      if (join->settled) return;
      if (arrived.kind == Outcome::kFailed) {
        join->settled = true;
        Future::Resolve(out, std::move(arrived));
      } else if (--join->remaining == 0) {
        join->settled = true;
        Future::Resolve(out, Outcome::Done());
      }
    });
  }
  return Outcome::Pending(out);
}

// --- plans ------------------------------------------------------------------------

struct SelectionPlan;

// One response key of a selection set for one object type: the merged field
// nodes, their coerced arguments and the sub-selection plans per runtime type.
struct FieldPlan {
  enum class Meta { kNone, kTypename, kSchema, kType };
  std::string key;
  const char* result_key = nullptr;  // `"key":` in the result arena
  uint32_t result_key_size = 0;
  const FieldDef* def = nullptr;
  const Type* parent_type = nullptr;
  Meta meta = Meta::kNone;
  std::vector<const language::Field*> nodes;
  const FieldBinding* binding = nullptr;
  LeafKind leaf = LeafKind::kCustom;
  // The field's type is a built-in scalar or enum, possibly non-null: the fast path.
  const Type* simple_leaf = nullptr;
  const Type* leaf_type = nullptr;  // the named leaf type
  bool non_null = false;
  // An inline resolver of a simple leaf with valid arguments.
  bool fast = false;
  bool args_ready = false;
  std::unique_ptr<GraphQLError> args_error;
  Arguments args;
  std::vector<std::pair<const Type*, std::unique_ptr<SelectionPlan>>> subplans;
};

struct SelectionPlan {
  const Type* type = nullptr;
  const TypeResolvers* resolvers = nullptr;
  std::vector<FieldPlan> fields;
};

// The object whose fields are being resolved.
struct Parent {
  const void* object = nullptr;
  const boost::json::object* json = nullptr;
  const std::shared_ptr<const void>* keep = nullptr;
};

// --- the execution of one request ---------------------------------------------------

class Execution : public std::enable_shared_from_this<Execution> {
 public:
  Execution(const Executor& executor, const Executor::Internals& internals, const base::Context& ctx,
            std::shared_ptr<const language::Document> owner, const language::Document& document,
            const language::OperationDefinition& operation, boost::json::object variables)
      : schema_(executor.schema()),
        internals_(internals),
        ctx_(ctx),
        owner_(std::move(owner)),
        operation_(operation),
        variables_(std::move(variables)),
        tree_(std::make_shared<ResultTree>()),
        arena_(tree_->arena),
        permits_(std::max<size_t>(1, executor.options().max_in_flight)),
        worker_scope_(*this, true),
        executor_scope_(*this, false) {
    for (const language::Definition& definition : document.definitions)
      if (const auto* fragment = definition.AsFragment()) fragments_.emplace(fragment->name.value, fragment);
  }

  ExecutionResult Run() {
    uint64_t cancel_id = 0;
    const auto& cancel = ctx_.cancel_source();
    if (cancel) {
      std::weak_ptr<Execution> weak = shared_from_this();
      cancel_id = cancel->OnCancel([weak] {
        if (auto self = weak.lock()) {
          std::lock_guard lock(self->mutex_);
          self->cancelled_ = true;
          self->wake_.notify_all();
        }
      });
    }
    ScopeGuard scope(&executor_scope_);
    ExecutionResult result;
    const Type* root_type = schema_.RootType(operation_.operation);
    auto found = internals_.resolvers.find(root_type);
    if (found == internals_.resolvers.end() || !found->second.root) {
      result.errors.emplace_back(fmt::format("Type \"{}\" has no resolvers.", root_type->name()));
      result.tree = tree_;
      return result;
    }
    root_plan_ = std::make_unique<SelectionPlan>(Plan(root_type, {&operation_.selection_set}));
    Parent parent{found->second.root.get(), nullptr, &found->second.root};
    tree_->keep.push_back(found->second.root);
    ResultValue* root = &tree_->root;
    Outcome outcome = operation_.operation == language::OperationType::kMutation
                          ? ExecuteSerially(*root_plan_, parent, root)
                          : ExecuteSelection(*root_plan_, parent, nullptr, 0, root);
    std::optional<Outcome> settled;
    if (outcome.kind == Outcome::kPending) {
      outcome.future->Then([&](Outcome arrived) { settled.emplace(std::move(arrived)); });
      RunUntil([&] { return settled.has_value(); });
    } else {
      settled.emplace(std::move(outcome));
    }
    RunUntil([&] { return outstanding_ == 0; });
    if (cancel) cancel->Unsubscribe(cancel_id);
    {
      // Queued work holds this execution; drop it (only left after a cancel).
      std::lock_guard lock(mutex_);
      permit_queue_.clear();
      ready_.clear();
    }
    result.tree = tree_;
    if (Cancelled()) {
      result.errors = std::move(errors_);
      result.errors.emplace_back(std::string(base::kContextCanceled.text));
      tree_->root = ResultValue();
      return result;
    }
    if (settled && settled->kind == Outcome::kFailed) {
      errors_.push_back(std::move(*settled->error));
      tree_->root = ResultValue();
    }
    result.errors = std::move(errors_);
    return result;
  }

 private:
  // The request scope as seen from one kind of thread.
  class Scope : public RequestScope {
   public:
    Scope(Execution& execution, bool worker) : execution_(execution), worker_(worker) {}
    void RegisterDispatcher(const std::shared_ptr<Dispatcher>& dispatcher) override {
      execution_.RegisterDispatcher(dispatcher);
    }
    void BeginWait() override { execution_.ChangeActive(-1); }
    void EndWait() override { execution_.ChangeActive(+1); }
    bool OnWorkerThread() const override { return worker_; }

   private:
    Execution& execution_;
    bool worker_;
  };

  // --- planning (CollectFields, section 6.3.2) -----------------------------------

  SelectionPlan Plan(const Type* type, const std::vector<const language::SelectionSet*>& sets) {
    SelectionPlan plan;
    plan.type = type;
    auto found = internals_.resolvers.find(type);
    plan.resolvers = found == internals_.resolvers.end() ? nullptr : &found->second;
    std::unordered_set<std::string> visited;
    for (const language::SelectionSet* set : sets) Collect(type, *set, plan.fields, visited);
    for (FieldPlan& field : plan.fields) Prepare(plan, field);
    std::erase_if(plan.fields, [](const FieldPlan& field) { return field.def == nullptr; });
    return plan;
  }

  void Collect(const Type* type, const language::SelectionSet& set, std::vector<FieldPlan>& fields,
               std::unordered_set<std::string>& visited) {
    for (const language::Selection& selection : set.selections) {
      if (const language::Field* field = selection.AsField()) {
        if (!ShouldIncludeNode(field->directives, variables_)) continue;
        const std::string& key = field->ResponseKey();
        auto existing = std::find_if(fields.begin(), fields.end(), [&](const FieldPlan& f) { return f.key == key; });
        if (existing != fields.end()) {
          existing->nodes.push_back(field);
        } else {
          FieldPlan plan;
          plan.key = key;
          plan.nodes.push_back(field);
          fields.push_back(std::move(plan));
        }
      } else if (const language::InlineFragment* fragment = selection.AsInlineFragment()) {
        if (!ShouldIncludeNode(fragment->directives, variables_)) continue;
        if (fragment->type_condition && !TypeConditionApplies(type, fragment->type_condition->value)) continue;
        Collect(type, fragment->selection_set, fields, visited);
      } else if (const language::FragmentSpread* spread = selection.AsFragmentSpread()) {
        if (visited.contains(spread->name.value) || !ShouldIncludeNode(spread->directives, variables_)) continue;
        visited.insert(spread->name.value);
        auto found = fragments_.find(spread->name.value);
        if (found == fragments_.end()) continue;
        if (!TypeConditionApplies(type, found->second->type_condition.value)) continue;
        Collect(type, found->second->selection_set, fields, visited);
      }
    }
  }

  bool TypeConditionApplies(const Type* type, const std::string& condition) const {
    const Type* condition_type = schema_.FindType(condition);
    if (condition_type == nullptr) return false;
    if (condition_type == type) return true;
    return condition_type->IsAbstract() && condition_type->IsPossibleType(type);
  }

  void Prepare(const SelectionPlan& plan, FieldPlan& field) {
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
      field.def = plan.type->FindField(name);  // unknown fields are left out
      if (field.def != nullptr && plan.resolvers != nullptr && field.def->index < plan.resolvers->fields.size())
        field.binding = plan.resolvers->fields[field.def->index];
    }
    if (field.def != nullptr && field.def->type->Named()->IsLeaf()) {
      field.leaf_type = field.def->type->Named();
      field.leaf = LeafKindOf(*field.leaf_type);
      const Type* nullable = field.def->type->Nullable();
      if (nullable->IsLeaf() && field.leaf != LeafKind::kCustom) field.simple_leaf = nullable;
      field.non_null = field.def->type->IsNonNull();
    }
    if (field.def != nullptr && field.meta == FieldPlan::Meta::kNone) {
      PrepareArguments(field);
      field.fast = field.binding != nullptr && !field.binding->options.blocking && field.simple_leaf != nullptr &&
                   !field.args_error;
    }
  }

  SelectionPlan& SubPlan(FieldPlan& field, const Type* object_type) {
    for (auto& [type, plan] : field.subplans)
      if (type == object_type) return *plan;
    std::vector<const language::SelectionSet*> sets;
    for (const language::Field* node : field.nodes)
      if (node->selection_set) sets.push_back(&*node->selection_set);
    field.subplans.emplace_back(object_type, std::make_unique<SelectionPlan>(Plan(object_type, sets)));
    return *field.subplans.back().second;
  }

  // --- executing ------------------------------------------------------------------

  GraphQLError LocatedError(std::string message, const FieldPlan& field, const Path& path) const {
    std::vector<SourceLocation> locations;
    for (const language::Field* node : field.nodes) locations.push_back(node->loc.ToSourceLocation());
    return GraphQLError(std::move(message), std::move(locations), Materialize(path));
  }

  // ExecuteSelectionSet (section 6.3): every field is started before any is
  // awaited; the object is written to *out at once, its pending fields fill in later.
  Outcome ExecuteSelection(SelectionPlan& plan, const Parent& parent, const Path* path, int depth, ResultValue* out) {
    const size_t count = plan.fields.size();
    ResultField* fields = arena_.AllocateArray<ResultField>(count);
    std::vector<std::shared_ptr<Future>> pending;
    for (size_t i = 0; i < count; ++i) {
      FieldPlan& field = plan.fields[i];
      ResultField* slot = new (&fields[i]) ResultField{field.result_key, field.result_key_size, {}};
      Path child{path, &field.key};
      Outcome outcome;
      if (field.fast && parent.json == nullptr) {
        // An inline resolver of a scalar field: most fields end here.
        Resolved resolved = CallResolver(*field.binding, parent.object, field.args);
        if (StoreSimpleLeaf(field, resolved.storage(), &slot->value) &&
            (!field.non_null || slot->value.kind != ResultValue::kNull))
          continue;
        outcome = Catch(Complete(field.def->type, field, std::move(resolved), child, depth, &slot->value),
                        field.def->type, &slot->value);
      } else {
        outcome = ExecuteField(field, parent, child, depth, &slot->value);
      }
      if (outcome.kind == Outcome::kFailed) return outcome;
      if (outcome.kind == Outcome::kPending) pending.push_back(std::move(outcome.future));
    }
    out->kind = ResultValue::kObject;
    out->size = static_cast<uint32_t>(count);
    out->fields = fields;
    if (pending.empty()) return Outcome::Done();
    return JoinAll(std::move(pending));
  }

  // Mutations: each root field, with everything below it, before the next (section 6.2.2).
  Outcome ExecuteSerially(SelectionPlan& plan, const Parent& parent, ResultValue* out) {
    const size_t count = plan.fields.size();
    ResultField* fields = arena_.AllocateArray<ResultField>(count);
    for (size_t i = 0; i < count; ++i) {
      FieldPlan& field = plan.fields[i];
      ResultField* slot = new (&fields[i]) ResultField{field.result_key, field.result_key_size, {}};
      Path child{nullptr, &field.key};
      Outcome outcome = ExecuteField(field, parent, child, 0, &slot->value);
      if (outcome.kind == Outcome::kPending) {
        std::optional<Outcome> settled;
        outcome.future->Then([&](Outcome arrived) { settled.emplace(std::move(arrived)); });
        RunUntil([&] { return settled.has_value(); });
        if (!settled) return Outcome::Done();  // cancelled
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
  Outcome ExecuteField(FieldPlan& field, const Parent& parent, const Path& path, int depth, ResultValue* out) {
    if (field.meta == FieldPlan::Meta::kTypename) {
      const std::string& name = field.parent_type->name();
      *out = StringValue(name);
      return Outcome::Done();
    }
    if (!field.args_ready) PrepareArguments(field);
    if (field.args_error) {
      GraphQLError error = *field.args_error;
      error.path = Materialize(path);
      return Catch(Outcome::Failed(std::move(error)), field.def->type, out);
    }
    const Type* type = field.def->type;
    if (field.binding != nullptr && parent.json == nullptr) {
      if (field.binding->options.blocking) return Catch(StartBlocking(field, parent, path, depth, out), type, out);
      Resolved resolved = CallResolver(*field.binding, parent.object, field.args);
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
      const Type* type = schema_.FindType(field.args.Required<std::string>("name"));
      return type == nullptr ? Resolved() : ToResolved(TypeView{&schema_, type});
    }
    if (parent.json != nullptr) {
      const boost::json::value* value = parent.json->if_contains(field.def->name);
      return value == nullptr ? Resolved() : Resolved(boost::json::value(*value));
    }
    return Resolved(base::Error(
        fmt::format("Field \"{}.{}\" has no resolver.", field.parent_type->name(), field.def->name)));
  }

  Resolved CallResolver(const FieldBinding& binding, const void* object, const Arguments& args) const {
    try {
      return binding.resolve(object, ctx_, args);
    } catch (const std::exception& exception) {
      return Resolved(base::Error(exception.what()));
    } catch (...) {
      return Resolved(base::Error("resolver failed"));
    }
  }

  void PrepareArguments(FieldPlan& field) {
    field.args_ready = true;
    const language::Field& node = *field.nodes.front();
    auto coerced = CoerceArgumentValues(field.def->arguments, node.arguments, variables_, node.loc);
    if (!coerced) {
      field.args_error = std::make_unique<GraphQLError>(std::move(coerced.error()));
      return;
    }
    field.args = Arguments(std::move(*coerced));
  }

  // A nullable position takes a failure as null and records its error.
  Outcome Catch(Outcome outcome, const Type* type, ResultValue* out) {
    if (type->IsNonNull() || outcome.kind == Outcome::kDone) return outcome;
    if (outcome.kind == Outcome::kPending)
      return Chain(std::move(outcome), [this, out](Outcome arrived) { return RecordFailure(std::move(arrived), out); });
    return RecordFailure(std::move(outcome), out);
  }

  Outcome RecordFailure(Outcome outcome, ResultValue* out) {
    if (outcome.kind != Outcome::kFailed) return outcome;
    errors_.push_back(std::move(*outcome.error));
    *out = ResultValue();
    return Outcome::Done();
  }

  ResultValue StringValue(std::string_view text) {
    ResultValue value;
    value.kind = ResultValue::kString;
    value.text = arena_.Copy(text);
    value.size = static_cast<uint32_t>(text.size());
    return value;
  }

  // CompleteValue (section 6.4.3): writes the completed value to *out.
  Outcome Complete(const Type* type, FieldPlan& field, Resolved&& resolved, const Path& path, int depth,
                   ResultValue* out) {
    switch (resolved.kind()) {
      case Resolved::Kind::kError:
        return Outcome::Failed(LocatedError(resolved.error().message(), field, path));
      case Resolved::Kind::kDeferred: {
        Deferred<Resolved> deferred = resolved.deferred();
        if (!deferred.ready()) return Await(deferred, type, field, path, depth, out);
        const base::Result<Resolved>& value = deferred.slot()->value();
        if (!value) return Outcome::Failed(LocatedError(value.error().message(), field, path));
        return Complete(type, field, Resolved(*value), path, depth, out);
      }
      default:
        break;
    }
    if (type->IsNonNull()) {
      Outcome inner = Complete(type->of_type(), field, std::move(resolved), path, depth, out);
      if (inner.kind == Outcome::kDone) return CheckNonNull(std::move(inner), field, path, out);
      if (inner.kind == Outcome::kFailed) return inner;
      auto saved = std::make_shared<std::vector<PathSegment>>(Materialize(path));
      return Chain(std::move(inner), [this, &field, saved, out](Outcome arrived) {
        Path root{nullptr, nullptr, 0, saved.get()};
        return CheckNonNull(std::move(arrived), field, root, out);
      });
    }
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
    if (outcome.kind == Outcome::kDone && out->kind == ResultValue::kNull)
      return Outcome::Failed(LocatedError(
          fmt::format("Cannot return null for non-nullable field {}.{}.", field.parent_type->name(), field.def->name),
          field, path));
    return outcome;
  }

  Outcome CompleteList(const Type* type, FieldPlan& field, Resolved&& resolved, const Path& path, int depth,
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
    const Type* item_type = type->of_type();
    const size_t count = items->size();
    ResultValue* values = arena_.AllocateArray<ResultValue>(count);
    std::vector<std::shared_ptr<Future>> pending;
    for (size_t i = 0; i < count; ++i) {
      ResultValue* slot = new (&values[i]) ResultValue();
      Path item_path{&path, nullptr, static_cast<int64_t>(i)};
      Outcome outcome = Catch(Complete(item_type, field, std::move((*items)[i]), item_path, depth, slot), item_type, slot);
      if (outcome.kind == Outcome::kFailed) return outcome;
      if (outcome.kind == Outcome::kPending) pending.push_back(std::move(outcome.future));
    }
    out->kind = ResultValue::kList;
    out->size = static_cast<uint32_t>(count);
    out->items = values;
    if (pending.empty()) return Outcome::Done();
    return JoinAll(std::move(pending));
  }

  Outcome CompleteLeaf(const Type& type, const FieldPlan& field, Resolved&& resolved, const Path& path,
                       ResultValue* out) {
    if (resolved.kind() != Resolved::Kind::kScalar)
      return Outcome::Failed(LocatedError(
          fmt::format("Expected a value of type \"{}\" for field \"{}.{}\", but the resolver returned {}.",
                      type.name(), field.parent_type->name(), field.def->name,
                      resolved.kind() == Resolved::Kind::kList ? "a list" : "an object"),
          field, path));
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
    switch (storage.index()) {
      case 0:
        *out = ResultValue();
        return true;
      case 1:
        if (field.leaf != LeafKind::kBoolean) return false;
        out->kind = ResultValue::kBool;
        out->boolean = std::get<1>(storage);
        return true;
      case 2: {
        int64_t number = std::get<2>(storage);
        if (field.leaf != LeafKind::kInt || number < INT32_MIN || number > INT32_MAX) return false;
        out->kind = ResultValue::kInt;
        out->integer = number;
        return true;
      }
      case 3: {
        double number = std::get<3>(storage);
        if (field.leaf != LeafKind::kFloat || !std::isfinite(number)) return false;
        out->kind = ResultValue::kFloat;
        out->number = number;
        return true;
      }
      case 4:
      case 5: {
        bool borrowed = storage.index() == 5;
        std::string_view text = borrowed ? std::string_view(std::get<5>(storage).data, std::get<5>(storage).size)
                                         : std::string_view(std::get<4>(storage));
        if (field.leaf == LeafKind::kEnum) {
          if (field.leaf_type->FindEnumValue(text) == nullptr) return false;
        } else if (field.leaf != LeafKind::kString && field.leaf != LeafKind::kID) {
          return false;
        }
        if (borrowed) {
          // The parent object is in tree_->keep, so the text stays valid.
          out->kind = ResultValue::kString;
          out->text = text.data();
          out->size = static_cast<uint32_t>(text.size());
        } else {
          *out = StringValue(text);
        }
        return true;
      }
      default:
        return false;
    }
  }

  std::expected<const Type*, GraphQLError> ResolveRuntimeType(const Type& abstract, const FieldPlan& field,
                                                              const Resolved& resolved, const Path& path) const {
    std::string name;
    if (resolved.kind() == Resolved::Kind::kObject) {
      const ObjectValue& object = resolved.object();
      name = object.type_name;
      if (name.empty()) {
        // The one possible type bound to this C++ wrapper.
        int matches = 0;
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
      if (type_name != nullptr && type_name->is_string()) name = std::string(type_name->get_string());
    }
    const Type* runtime = name.empty() ? nullptr : schema_.FindType(name);
    if (runtime == nullptr || runtime->kind() != TypeKind::kObject)
      return std::unexpected(LocatedError(
          fmt::format("Abstract type \"{}\" must resolve to an Object type at runtime for field \"{}.{}\". Received "
                      "{}.",
                      abstract.name(), field.parent_type->name(), field.def->name,
                      name.empty() ? "no type name" : "\"" + name + "\""),
          field, path));
    if (!abstract.IsPossibleType(runtime))
      return std::unexpected(LocatedError(
          fmt::format("Runtime Object type \"{}\" is not a possible type for \"{}\".", name, abstract.name()), field,
          path));
    return runtime;
  }

  Outcome CompleteObject(const Type* type, FieldPlan& field, Resolved&& resolved, const Path& path, int depth,
                         ResultValue* out) {
    if (depth >= kMaxExecutionDepth)
      return Outcome::Failed(LocatedError("The query is nested too deeply.", field, path));
    SelectionPlan& plan = SubPlan(field, type);
    if (const auto* json = std::get_if<boost::json::value>(&resolved.storage()); json && json->is_object()) {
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
    if (plan.resolvers->binding->cpp_type != object.cpp_type)
      return Outcome::Failed(LocatedError(
          fmt::format("Field \"{}.{}\" returned a C++ object that is not bound to type \"{}\".",
                      field.parent_type->name(), field.def->name, type->name()),
          field, path));
    Parent parent{object.object.get(), nullptr, &object.object};
    // Its borrowed strings go into the tree as they are; items of one list
    // usually share one owner, kept once.
    if (tree_->keep.empty() || tree_->keep.back().owner_before(object.object) ||
        object.object.owner_before(tree_->keep.back()))
      tree_->keep.push_back(object.object);
    return ExecuteSelection(plan, parent, &path, depth + 1, out);
  }

  // --- waiting ------------------------------------------------------------------------

  Outcome Await(const Deferred<Resolved>& deferred, const Type* type, FieldPlan& field, const Path& path, int depth,
                ResultValue* out) {
    auto future = std::make_shared<Future>();
    ++outstanding_;
    auto saved = std::make_shared<std::vector<PathSegment>>(Materialize(path));
    std::weak_ptr<Execution> weak = shared_from_this();
    FieldPlan* plan = &field;
    deferred.Subscribe([weak, future, type, plan, saved, depth, out](const base::Result<Resolved>& value) {
      auto self = weak.lock();
      if (!self) return;
      self->Post([self = self.get(), future, type, plan, saved, depth, out, value = base::Result<Resolved>(value)]() mutable {
        --self->outstanding_;
        Path root{nullptr, nullptr, 0, saved.get()};
        if (!value) {
          Future::Resolve(future, Outcome::Failed(self->LocatedError(value.error().message(), *plan, root)));
          return;
        }
        Future::Resolve(future, self->Complete(type, *plan, std::move(*value), root, depth, out));
      });
    });
    return Outcome::Pending(future);
  }

  Outcome StartBlocking(FieldPlan& field, const Parent& parent, const Path& path, int depth, ResultValue* out) {
    auto future = std::make_shared<Future>();
    ++outstanding_;
    auto saved = std::make_shared<std::vector<PathSegment>>(Materialize(path));
    std::shared_ptr<const void> keep = parent.keep != nullptr ? *parent.keep : nullptr;
    auto self = shared_from_this();
    FieldPlan* plan = &field;
    std::function<void()> job = [self, future, plan, keep, saved, depth, out, object = parent.object] {
      Resolved resolved;
      {
        ScopeGuard scope(&self->worker_scope_);
        resolved = self->CallResolver(*plan->binding, object, plan->args);
        resolved.Own();  // the parent may be gone by the time the executor completes it
      }
      Execution* execution = self.get();
      execution->FinishBlocking([execution, future, plan, saved, depth, out, resolved = std::move(resolved)]() mutable {
        --execution->outstanding_;
        Path root{nullptr, nullptr, 0, saved.get()};
        Future::Resolve(future, execution->Complete(plan->def->type, *plan, std::move(resolved), root, depth, out));
      });
    };
    bool start = false;
    {
      std::lock_guard lock(mutex_);
      if (permits_ > 0) {
        --permits_;
        ++active_;
        start = true;
      } else {
        permit_queue_.push_back(std::move(job));
      }
    }
    if (start) internals_.pool.Post(std::move(job));
    return Outcome::Pending(future);
  }

  // --- scheduling -------------------------------------------------------------------------

  void Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
    wake_.notify_all();
  }

  // A blocking resolver is done: its completion is queued and its permit
  // passes to the next waiting resolver.
  void FinishBlocking(std::function<void()> task) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(task));
      --active_;
      ++permits_;
      if (!permit_queue_.empty()) {
        next = std::move(permit_queue_.front());
        permit_queue_.pop_front();
        --permits_;
        ++active_;
      }
      wake_.notify_all();
    }
    if (next) internals_.pool.Post(std::move(next));
  }

  void ChangeActive(int delta) {
    std::lock_guard lock(mutex_);
    active_ = static_cast<size_t>(static_cast<int64_t>(active_) + delta);
    wake_.notify_all();
  }

  void RegisterDispatcher(const std::shared_ptr<Dispatcher>& dispatcher) {
    std::lock_guard lock(mutex_);
    if (registered_.insert(dispatcher.get()).second) dispatchers_.push_back(dispatcher);
  }

  bool Cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  // Lets every loader with queued keys run its batch: called only when no
  // task is ready and no resolver is running. Returns whether any ran.
  bool DispatchLoaders() {
    std::vector<std::shared_ptr<Dispatcher>> due;
    {
      std::lock_guard lock(mutex_);
      for (const auto& dispatcher : dispatchers_)
        if (dispatcher->Depth() > 0) due.push_back(dispatcher);
      active_ += due.empty() ? 0 : due.size() - 1;
    }
    if (due.empty()) return false;
    auto self = shared_from_this();
    for (size_t i = 0; i + 1 < due.size(); ++i) {
      internals_.pool.Post([self, dispatcher = due[i]] {
        {
          ScopeGuard scope(&self->worker_scope_);
          dispatcher->Dispatch();
        }
        self->ChangeActive(-1);
      });
    }
    due.back()->Dispatch();
    return true;
  }

  // Runs queued tasks until done() holds, dispatching loaders whenever
  // nothing else can proceed, and waiting for workers otherwise.
  void RunUntil(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        while (ready_.empty() && !cancelled_) {
          if (active_ == 0) {
            lock.unlock();
            bool dispatched = DispatchLoaders();
            lock.lock();
            if (dispatched || !ready_.empty() || active_ > 0) continue;
          }
          wake_.wait(lock);
        }
        if (cancelled_) return;
        task = std::move(ready_.front());
        ready_.pop_front();
      }
      task();
    }
  }

  const Schema& schema_;
  const Executor::Internals& internals_;
  base::Context ctx_;
  std::shared_ptr<const language::Document> owner_;
  const language::OperationDefinition& operation_;
  boost::json::object variables_;
  std::unordered_map<std::string, const language::FragmentDefinition*> fragments_;
  std::shared_ptr<ResultTree> tree_;
  Arena& arena_;
  std::unique_ptr<SelectionPlan> root_plan_;
  std::vector<GraphQLError> errors_;
  size_t outstanding_ = 0;  // executor thread only

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> ready_;
  std::deque<std::function<void()>> permit_queue_;
  size_t permits_;
  size_t active_ = 0;
  bool cancelled_ = false;
  // Held for the request: a loader that handed out slots must live until it dispatched them.
  std::vector<std::shared_ptr<Dispatcher>> dispatchers_;
  std::unordered_set<const Dispatcher*> registered_;
  Scope worker_scope_;
  Scope executor_scope_;
};

}  // namespace

ExecutionResult ExecuteOperation(const Executor& executor, const Executor::Internals& internals,
                                 const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                                 const language::Document& document, const language::OperationDefinition& operation,
                                 boost::json::object variables) {
  auto execution =
      std::make_shared<Execution>(executor, internals, ctx, std::move(owner), document, operation, std::move(variables));
  return execution->Run();
}

}  // namespace graphql::detail
