// The execution of one operation (GraphQL specification, October 2021,
// section 6.3 and 6.4): field collection, resolver calls, value completion
// with null propagation, and the request's scheduling of blocking resolvers,
// deferred values and batch loaders (see lib/graphql/README.md).
#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "graphql/execution/executor_internals.h"
#include "graphql/execution/introspection.h"
#include "graphql/execution/values.h"
#include "graphql/type/scalars.h"

namespace graphql::detail {
namespace {

// Field nesting beyond this is refused (fragments could otherwise expand a
// document without bound, and the executor recurses per level).
constexpr int kMaxExecutionDepth = 200;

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

// --- completions ----------------------------------------------------------------

class Future;

// The completed value of one response position: a value, a failure that
// propagates to the nearest nullable position, or a value still to come.
struct Completed {
  enum Kind : uint8_t { kValue, kFailed, kPending };
  Kind kind = kValue;
  boost::json::value value;
  std::unique_ptr<GraphQLError> error;
  std::shared_ptr<Future> future;

  static Completed Value(boost::json::value value) {
    Completed out;
    out.value = std::move(value);
    return out;
  }
  static Completed Failed(GraphQLError error) {
    Completed out;
    out.kind = kFailed;
    out.error = std::make_unique<GraphQLError>(std::move(error));
    return out;
  }
  static Completed Pending(std::shared_ptr<Future> future) {
    Completed out;
    out.kind = kPending;
    out.future = std::move(future);
    return out;
  }
};

// A completion that arrives later. Lives on the executor's thread only.
class Future {
 public:
  using Continuation = std::function<void(Completed)>;

  void Resolve(Completed completed) {
    if (completed.kind == Completed::kPending) {
      auto self = completed.future;
      auto target = this->shared_from_this_hack();
      self->Then([target](Completed inner) { target->Resolve(std::move(inner)); });
      return;
    }
    if (next_) {
      Continuation next = std::move(next_);
      next_ = nullptr;
      next(std::move(completed));
    } else {
      early_.emplace(std::move(completed));
    }
  }

  void Then(Continuation next) {
    if (early_) {
      Completed completed = std::move(*early_);
      early_.reset();
      next(std::move(completed));
    } else {
      next_ = std::move(next);
    }
  }

  // Set right after construction by MakeFuture (avoids enable_shared_from_this
  // in every future).
  std::weak_ptr<Future> self_;
  std::shared_ptr<Future> shared_from_this_hack() { return self_.lock(); }

 private:
  std::optional<Completed> early_;
  Continuation next_;
};

std::shared_ptr<Future> MakeFuture() {
  auto future = std::make_shared<Future>();
  future->self_ = future;
  return future;
}

// Applies f to c now, or when it arrives.
template <class F>
Completed Chain(Completed c, F f) {
  if (c.kind != Completed::kPending) return f(std::move(c));
  auto out = MakeFuture();
  c.future->Then([out, f = std::move(f)](Completed arrived) mutable { out->Resolve(f(std::move(arrived))); });
  return Completed::Pending(out);
}

// --- plans ------------------------------------------------------------------------

struct SelectionPlan;

// One response key of a selection set for one object type: the merged field
// nodes, their coerced arguments and the sub-selection plans per runtime type.
struct FieldPlan {
  enum class Meta { kNone, kTypename, kSchema, kType };
  std::string key;
  const FieldDef* def = nullptr;
  const Type* parent_type = nullptr;
  Meta meta = Meta::kNone;
  std::vector<const language::Field*> nodes;
  const FieldBinding* binding = nullptr;
  LeafKind leaf = LeafKind::kCustom;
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
      result.data = nullptr;
      return result;
    }
    root_plan_ = std::make_unique<SelectionPlan>(Plan(root_type, {&operation_.selection_set}));
    Parent parent{found->second.root.get(), nullptr, &found->second.root};
    Completed root = operation_.operation == language::OperationType::kMutation
                         ? ExecuteSerially(*root_plan_, parent)
                         : ExecuteSelection(*root_plan_, parent, nullptr, 0);
    std::optional<Completed> settled;
    if (root.kind == Completed::kPending) {
      root.future->Then([&](Completed arrived) { settled.emplace(std::move(arrived)); });
      RunUntil([&] { return settled.has_value(); });
    } else {
      settled.emplace(std::move(root));
    }
    RunUntil([&] { return outstanding_ == 0; });
    if (cancel) cancel->Unsubscribe(cancel_id);
    {
      // Queued work holds this execution; drop it (only left after a cancel).
      std::lock_guard lock(mutex_);
      permit_queue_.clear();
      ready_.clear();
    }
    if (Cancelled()) {
      result.errors = std::move(errors_);
      result.errors.emplace_back(std::string(base::kContextCanceled.text));
      result.data = nullptr;
      return result;
    }
    if (settled->kind == Completed::kFailed) {
      errors_.push_back(std::move(*settled->error));
      result.data = nullptr;
    } else {
      result.data = std::move(settled->value);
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
    if (field.def != nullptr && field.def->type->Named()->IsLeaf()) field.leaf = LeafKindOf(*field.def->type->Named());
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

  // ExecuteSelectionSet (section 6.3): every field is started before any is awaited.
  Completed ExecuteSelection(SelectionPlan& plan, const Parent& parent, const Path* path, int depth) {
    boost::json::object object;
    object.reserve(plan.fields.size());
    std::vector<std::pair<const std::string*, std::shared_ptr<Future>>> pending;
    for (FieldPlan& field : plan.fields) {
      Path child{path, &field.key};
      Completed completed = ExecuteField(field, parent, child, depth);
      switch (completed.kind) {
        case Completed::kValue:
          object.emplace(field.key, std::move(completed.value));
          break;
        case Completed::kFailed:
          return completed;
        case Completed::kPending:
          object.emplace(field.key, nullptr);
          pending.emplace_back(&field.key, std::move(completed.future));
          break;
      }
    }
    if (pending.empty()) return Completed::Value(std::move(object));
    return Join(std::move(object), std::move(pending));
  }

  struct ObjectJoin {
    boost::json::object object;
    size_t remaining;
    bool done = false;
  };

  static Completed Join(boost::json::object object,
                        std::vector<std::pair<const std::string*, std::shared_ptr<Future>>> pending) {
    auto join = std::make_shared<ObjectJoin>(ObjectJoin{std::move(object), pending.size()});
    auto out = MakeFuture();
    for (auto& [key, future] : pending) {
      future->Then([join, out, key = key](Completed arrived) {
        if (join->done) return;
        if (arrived.kind == Completed::kFailed) {
          join->done = true;
          out->Resolve(std::move(arrived));
          return;
        }
        if (boost::json::value* slot = join->object.if_contains(*key)) *slot = std::move(arrived.value);
        if (--join->remaining == 0) {
          join->done = true;
          out->Resolve(Completed::Value(std::move(join->object)));
        }
      });
    }
    return Completed::Pending(out);
  }

  // Mutations: each root field, with everything below it, before the next (section 6.2.2).
  Completed ExecuteSerially(SelectionPlan& plan, const Parent& parent) {
    boost::json::object object;
    for (FieldPlan& field : plan.fields) {
      Path child{nullptr, &field.key};
      Completed completed = ExecuteField(field, parent, child, 0);
      if (completed.kind == Completed::kPending) {
        std::optional<Completed> settled;
        completed.future->Then([&](Completed arrived) { settled.emplace(std::move(arrived)); });
        RunUntil([&] { return settled.has_value(); });
        if (!settled) return Completed::Value(nullptr);  // cancelled
        completed = std::move(*settled);
      }
      if (completed.kind == Completed::kFailed) return completed;
      object.emplace(field.key, std::move(completed.value));
    }
    return Completed::Value(std::move(object));
  }

  // ExecuteField (section 6.4): resolve, then complete; errors end at nullable positions.
  Completed ExecuteField(FieldPlan& field, const Parent& parent, const Path& path, int depth) {
    if (field.meta == FieldPlan::Meta::kTypename) return Completed::Value(boost::json::string(field.parent_type->name()));
    if (!field.args_ready) PrepareArguments(field);
    if (field.args_error) {
      GraphQLError error = *field.args_error;
      error.path = Materialize(path);
      return Catch(Completed::Failed(std::move(error)), field.def->type, path);
    }
    Resolved resolved;
    if (field.meta == FieldPlan::Meta::kSchema) {
      resolved = ToResolved(SchemaView{&schema_});
    } else if (field.meta == FieldPlan::Meta::kType) {
      const Type* type = schema_.FindType(field.args.Required<std::string>("name"));
      resolved = type == nullptr ? Resolved() : ToResolved(TypeView{&schema_, type});
    } else if (parent.json != nullptr) {
      const boost::json::value* value = parent.json->if_contains(field.def->name);
      resolved = value == nullptr ? Resolved() : Resolved(boost::json::value(*value));
    } else if (field.binding == nullptr) {
      return Catch(Completed::Failed(LocatedError(
                       fmt::format("Field \"{}.{}\" has no resolver.", field.parent_type->name(), field.def->name),
                       field, path)),
                   field.def->type, path);
    } else if (field.binding->options.blocking) {
      return Catch(StartBlocking(field, parent, path, depth), field.def->type, path);
    } else {
      resolved = CallResolver(*field.binding, parent.object, field.args);
    }
    return Catch(Complete(field.def->type, field, std::move(resolved), path, depth), field.def->type, path);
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
  Completed Catch(Completed completed, const Type* type, const Path& path) {
    if (type->IsNonNull()) return completed;
    if (completed.kind == Completed::kPending) {
      (void)path;
      return Chain(std::move(completed), [this](Completed arrived) { return RecordFailure(std::move(arrived)); });
    }
    return RecordFailure(std::move(completed));
  }

  Completed RecordFailure(Completed completed) {
    if (completed.kind != Completed::kFailed) return completed;
    errors_.push_back(std::move(*completed.error));
    return Completed::Value(nullptr);
  }

  // CompleteValue (section 6.4.3).
  Completed Complete(const Type* type, FieldPlan& field, Resolved resolved, const Path& path, int depth) {
    switch (resolved.kind()) {
      case Resolved::Kind::kError:
        return Completed::Failed(LocatedError(resolved.error().message(), field, path));
      case Resolved::Kind::kDeferred: {
        const Deferred<Resolved>& deferred = resolved.deferred();
        if (!deferred.ready()) return Await(deferred, type, field, path, depth);
        const base::Result<Resolved>& value = deferred.slot()->value();
        if (!value) return Completed::Failed(LocatedError(value.error().message(), field, path));
        return Complete(type, field, Resolved(*value), path, depth);
      }
      default:
        break;
    }
    if (type->IsNonNull()) {
      Completed inner = Complete(type->of_type(), field, std::move(resolved), path, depth);
      if (inner.kind == Completed::kValue) return CheckNonNull(std::move(inner), field, path);
      if (inner.kind == Completed::kFailed) return inner;
      auto saved = std::make_shared<std::vector<PathSegment>>(Materialize(path));
      return Chain(std::move(inner), [this, &field, saved](Completed arrived) {
        Path root{nullptr, nullptr, 0, saved.get()};
        return CheckNonNull(std::move(arrived), field, root);
      });
    }
    if (resolved.is_null()) return Completed::Value(nullptr);
    if (type->IsList()) return CompleteList(type, field, std::move(resolved), path, depth);
    if (type->IsLeaf()) return CompleteLeaf(*type, field, std::move(resolved), path);
    const Type* object_type = type;
    if (type->IsAbstract()) {
      auto runtime = ResolveRuntimeType(*type, field, resolved, path);
      if (!runtime) return Completed::Failed(std::move(runtime.error()));
      object_type = *runtime;
    }
    return CompleteObject(object_type, field, std::move(resolved), path, depth);
  }

  Completed CheckNonNull(Completed completed, const FieldPlan& field, const Path& path) const {
    if (completed.kind == Completed::kValue && completed.value.is_null())
      return Completed::Failed(LocatedError(fmt::format("Cannot return null for non-nullable field {}.{}.",
                                                        field.parent_type->name(), field.def->name),
                                            field, path));
    return completed;
  }

  Completed CompleteList(const Type* type, FieldPlan& field, Resolved resolved, const Path& path, int depth) {
    std::vector<Resolved> items;
    if (resolved.kind() == Resolved::Kind::kList) {
      items = std::move(resolved.list());
    } else if (resolved.kind() == Resolved::Kind::kScalar && resolved.scalar().is_array()) {
      for (boost::json::value& item : resolved.scalar().get_array()) items.emplace_back(std::move(item));
    } else {
      return Completed::Failed(LocatedError(fmt::format("Expected Iterable, but did not find one for field \"{}.{}\".",
                                                        field.parent_type->name(), field.def->name),
                                            field, path));
    }
    const Type* item_type = type->of_type();
    boost::json::array array;
    array.reserve(items.size());
    std::vector<std::pair<size_t, std::shared_ptr<Future>>> pending;
    for (size_t i = 0; i < items.size(); ++i) {
      Path item_path{&path, nullptr, static_cast<int64_t>(i)};
      Completed completed = Catch(Complete(item_type, field, std::move(items[i]), item_path, depth), item_type, item_path);
      switch (completed.kind) {
        case Completed::kValue:
          array.push_back(std::move(completed.value));
          break;
        case Completed::kFailed:
          return completed;
        case Completed::kPending:
          array.emplace_back(nullptr);
          pending.emplace_back(i, std::move(completed.future));
          break;
      }
    }
    if (pending.empty()) return Completed::Value(std::move(array));
    struct ListJoin {
      boost::json::array array;
      size_t remaining;
      bool done = false;
    };
    auto join = std::make_shared<ListJoin>(ListJoin{std::move(array), pending.size()});
    auto out = MakeFuture();
    for (auto& [index, future] : pending) {
      future->Then([join, out, index = index](Completed arrived) {
        if (join->done) return;
        if (arrived.kind == Completed::kFailed) {
          join->done = true;
          out->Resolve(std::move(arrived));
          return;
        }
        join->array[index] = std::move(arrived.value);
        if (--join->remaining == 0) {
          join->done = true;
          out->Resolve(Completed::Value(std::move(join->array)));
        }
      });
    }
    return Completed::Pending(out);
  }

  Completed CompleteLeaf(const Type& type, const FieldPlan& field, Resolved resolved, const Path& path) {
    if (resolved.kind() != Resolved::Kind::kScalar)
      return Completed::Failed(LocatedError(
          fmt::format("Expected a value of type \"{}\" for field \"{}.{}\", but the resolver returned {}.",
                      type.name(), field.parent_type->name(), field.def->name,
                      resolved.kind() == Resolved::Kind::kList ? "a list" : "an object"),
          field, path));
    boost::json::value& value = resolved.scalar();
    switch (field.leaf) {
      case LeafKind::kString:
        if (value.is_string()) return Completed::Value(std::move(value));
        break;
      case LeafKind::kInt:
        if (value.is_int64() && value.get_int64() >= INT32_MIN && value.get_int64() <= INT32_MAX)
          return Completed::Value(std::move(value));
        break;
      case LeafKind::kBoolean:
        if (value.is_bool()) return Completed::Value(std::move(value));
        break;
      default:
        break;
    }
    base::Result<boost::json::value> serialized = SerializeLeaf(type, value);
    if (!serialized) return Completed::Failed(LocatedError(serialized.error().message(), field, path));
    return Completed::Value(std::move(*serialized));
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
    } else if (resolved.kind() == Resolved::Kind::kScalar && resolved.scalar().is_object()) {
      const boost::json::value* type_name = resolved.scalar().get_object().if_contains("__typename");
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

  Completed CompleteObject(const Type* type, FieldPlan& field, Resolved resolved, const Path& path, int depth) {
    if (depth >= kMaxExecutionDepth)
      return Completed::Failed(LocatedError("The query is nested too deeply.", field, path));
    SelectionPlan& plan = SubPlan(field, type);
    if (resolved.kind() == Resolved::Kind::kScalar && resolved.scalar().is_object()) {
      Parent parent{nullptr, &resolved.scalar().get_object(), nullptr};
      return ExecuteSelection(plan, parent, &path, depth + 1);
    }
    if (resolved.kind() != Resolved::Kind::kObject)
      return Completed::Failed(LocatedError(fmt::format("Expected value of type \"{}\" for field \"{}.{}\", but the "
                                                        "resolver returned a {}.",
                                                        type->name(), field.parent_type->name(), field.def->name,
                                                        resolved.kind() == Resolved::Kind::kList ? "list" : "scalar"),
                                            field, path));
    const ObjectValue& object = resolved.object();
    if (plan.resolvers == nullptr)
      return Completed::Failed(
          LocatedError(fmt::format("No resolvers are bound for type \"{}\".", type->name()), field, path));
    if (plan.resolvers->binding->cpp_type != object.cpp_type)
      return Completed::Failed(LocatedError(
          fmt::format("Field \"{}.{}\" returned a C++ object that is not bound to type \"{}\".",
                      field.parent_type->name(), field.def->name, type->name()),
          field, path));
    Parent parent{object.object.get(), nullptr, &object.object};
    return ExecuteSelection(plan, parent, &path, depth + 1);
  }

  // --- waiting ------------------------------------------------------------------------

  Completed Await(const Deferred<Resolved>& deferred, const Type* type, FieldPlan& field, const Path& path, int depth) {
    auto future = MakeFuture();
    ++outstanding_;
    auto saved = std::make_shared<std::vector<PathSegment>>(Materialize(path));
    std::weak_ptr<Execution> weak = shared_from_this();
    FieldPlan* plan = &field;
    deferred.Subscribe([weak, future, type, plan, saved, depth](const base::Result<Resolved>& value) {
      auto self = weak.lock();
      if (!self) return;
      self->Post([self = self.get(), future, type, plan, saved, depth, value = base::Result<Resolved>(value)]() mutable {
        --self->outstanding_;
        Path root{nullptr, nullptr, 0, saved.get()};
        if (!value) {
          future->Resolve(Completed::Failed(self->LocatedError(value.error().message(), *plan, root)));
          return;
        }
        future->Resolve(self->Complete(type, *plan, std::move(*value), root, depth));
      });
    });
    return Completed::Pending(future);
  }

  Completed StartBlocking(FieldPlan& field, const Parent& parent, const Path& path, int depth) {
    auto future = MakeFuture();
    ++outstanding_;
    auto saved = std::make_shared<std::vector<PathSegment>>(Materialize(path));
    std::shared_ptr<const void> keep = parent.keep != nullptr ? *parent.keep : nullptr;
    auto self = shared_from_this();
    FieldPlan* plan = &field;
    std::function<void()> job = [self, future, plan, keep, saved, depth, object = parent.object] {
      Resolved resolved;
      {
        ScopeGuard scope(&self->worker_scope_);
        resolved = self->CallResolver(*plan->binding, object, plan->args);
      }
      Execution* execution = self.get();
      execution->FinishBlocking([execution, future, plan, saved, depth, resolved = std::move(resolved)]() mutable {
        --execution->outstanding_;
        Path root{nullptr, nullptr, 0, saved.get()};
        future->Resolve(execution->Complete(plan->def->type, *plan, std::move(resolved), root, depth));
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
    return Completed::Pending(future);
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
