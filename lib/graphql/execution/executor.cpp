/*
 * Turns a query text or a parsed document into an ExecutionResult and renders that result as JSON.
 * Executor::Create does the setup: it checks the bindings against the schema, collects the
 * problems instead of stopping at the first, and indexes the resolvers by type and field. A
 * request then enters by Execute, which goes through Prepare and ExecutePrepared, or by
 * ExecuteDocument, which goes through Run; both paths validate before they meet in RunValid.
 * RunValid picks the operation, coerces the variables and hands over to detail::ExecuteOperation.
 * A stage that fails before that hand-over returns errors without a tree, and the JSON then has no
 * "data" key.
 */
#include "graphql/execution/executor.h"

#include <fmt/format.h>

#include <boost/json/serialize.hpp>

#include "graphql/execution/executor_internals.h"
#include "graphql/execution/introspection.h"
#include "graphql/execution/response.h"
#include "graphql/execution/values.h"

#include "graphql/validation/validate.h"

namespace graphql {
namespace {

const char* RootName(language::OperationType operation) {
  switch (operation) {
    case language::OperationType::kQuery: return "query";
    case language::OperationType::kMutation: return "mutation";
    case language::OperationType::kSubscription: return "subscription";
  }
  // Reached only by a value that is none of the enumerators.
  return "query";
}

// GetOperation (section 6.1): the operation named, or the only one.
std::expected<const language::OperationDefinition*, GraphQLError> PickOperation(const language::Document& document,
                                                                               std::string_view name) {
  // Points into the document, so the result is valid only while the document lives.
  const language::OperationDefinition* operation = nullptr;
  for (const language::Definition& definition : document.definitions) {
    const auto* candidate = definition.AsOperation();
    if (candidate == nullptr) continue;
    if (name.empty()) {
      // Without a name a second operation makes the choice ambiguous. Fragment definitions were
      // skipped above and do not count.
      if (operation != nullptr)
        return std::unexpected(GraphQLError("Must provide operation name if query contains multiple operations."));
      operation = candidate;
    } else if (candidate->name && candidate->name->value == name) {
      operation = candidate;
    }
  }
  if (operation != nullptr) return operation;
  return std::unexpected(GraphQLError(name.empty() ? std::string("Must provide an operation.")
                                                   : fmt::format("Unknown operation named \"{}\".", name)));
}

bool IsMetaName(std::string_view name) { return name.starts_with("__"); }

// Whether the selections, outside the fragments they spread, select only meta
// fields: `__typename`, or `__schema`/`__type` with only introspection below.
// For a valid document.
bool SelectsOnlyMeta(const language::SelectionSet& set) {
  // Fields are judged by their own name and not descended into: in `{ __schema { types { name } }
  // }` only `__schema` is tested, since `types` would fail the prefix test although it is
  // introspection. Inline fragments are descended into because their fields belong to the same
  // level. Named spreads are passed over; IntrospectionOnly looks at the fragment definitions
  // themselves.
  for (const language::Selection& selection : set.selections) {
    if (const auto* field = selection.AsField()) {
      if (!IsMetaName(field->name.value)) return false;
    } else if (const auto* fragment = selection.AsInlineFragment()) {
      if (!SelectsOnlyMeta(fragment->selection_set)) return false;
    }
  }
  return true;
}

// Fields of an introspection type are introspection throughout; any other
// selection set must hold meta fields only.
bool IntrospectionOnly(const language::Document& document) {
  for (const language::Definition& definition : document.definitions) {
    if (const auto* operation = definition.AsOperation()) {
      if (!SelectsOnlyMeta(operation->selection_set)) return false;
    } else if (const auto* fragment = definition.AsFragment()) {
      // A fragment on `__Type` passes whatever it selects, while one on `Query` that selects
      // `book` makes the answer false. Fragments that no operation spreads are tested too, which
      // can only turn the answer to false.
      if (!IsMetaName(fragment->type_condition.value) && !SelectsOnlyMeta(fragment->selection_set)) return false;
    }
  }
  return true;
}

// Checks one binding against its type; appends what is wrong.
void CheckBinding(const Schema& schema, const ObjectBinding& binding, std::vector<std::string>& problems,
                  detail::TypeResolvers& out) {
  const Type* type = schema.FindType(binding.type_name);
  // This return and the next leave out.binding null, which is how Create knows not to index the
  // type.
  if (type == nullptr) {
    problems.push_back(fmt::format("type \"{}\" is bound but the schema does not define it", binding.type_name));
    return;
  }
  if (type->kind() != TypeKind::kObject) {
    problems.push_back(fmt::format("type \"{}\" is bound but is not an object type", binding.type_name));
    return;
  }
  // No return here, so the problems of the fields are reported in the same run.
  if (binding.conflicting_types)
    problems.push_back(fmt::format("type \"{}\" is bound to two different C++ types", binding.type_name));
  // Here and in the fields below, out keeps pointers into binding, which must therefore already be
  // where it will stay.
  out.binding = &binding;
  // One slot for each field of the schema type, at its FieldDef::index; null means no resolver
  // yet.
  out.fields.assign(type->fields().size(), nullptr);
  for (const FieldBinding& field : binding.fields) {
    const FieldDef* definition = type->FindField(field.name);
    if (definition == nullptr) {
      problems.push_back(
          fmt::format("field \"{}.{}\" is bound but the schema does not define it", binding.type_name, field.name));
      continue;
    }
    // The first binding of a field keeps the slot; a later one is only reported.
    if (out.fields[definition->index] != nullptr) {
      problems.push_back(fmt::format("field \"{}.{}\" is bound twice", binding.type_name, field.name));
      continue;
    }
    out.fields[definition->index] = &field;
  }
  // Slots still null are fields without a resolver: if Book has `id` and `title` and only `title`
  // is bound, this reports "Book.id".
  for (const FieldDef& field : type->fields())
    if (out.fields[field.index] == nullptr)
      problems.push_back(fmt::format("field \"{}.{}\" has no resolver", binding.type_name, field.name));
}

}  // namespace

boost::json::value ExecutionResult::Data() const {
  if (!tree) return nullptr;
  return detail::ToJSONValue(tree->root);
}

boost::json::object ExecutionResult::ToJSON() const {
  boost::json::object out;
  // The key depends on whether there is a tree, not on what its root holds.
  if (tree) out["data"] = Data();
  if (!errors.empty()) out["errors"] = ErrorsToJSON(errors);
  return out;
}

std::string ExecutionResult::Serialize() const {
  std::string out;
  // An estimate to save reallocations, not a bound: with 10,000 bytes used in the arena it
  // reserves 10,256, and without a tree 256.
  out.reserve(256 + (tree ? tree->arena.used() : 0));
  out += '{';
  if (tree) {
    out += "\"data\":";
    detail::WriteJSON(tree->root, out);
  }
  if (!errors.empty()) {
    // The comma is needed only between two members; with errors alone the text is
    // {"errors":[...]}.
    if (tree) out += ',';
    out += "\"errors\":";
    out += boost::json::serialize(ErrorsToJSON(errors));
  }
  out += '}';
  return out;
}

Executor::Executor(std::shared_ptr<const Schema> schema, ExecutorOptions options)
    : schema_(std::move(schema)), options_(std::move(options)), internals_(std::make_unique<Internals>()) {}

// Defined here because Internals is only declared in executor.h, and destroying the unique_ptr
// needs the complete type.
Executor::~Executor() = default;

base::Result<std::shared_ptr<const Executor>> Executor::Create(std::shared_ptr<const Schema> schema,
                                                               Bindings bindings, ExecutorOptions options) {
  if (schema == nullptr) return base::Fail("no schema");
  std::vector<std::string> problems;
  // Runs before BindIntrospection receives the bindings, so only names supplied by the caller are
  // tested.
  for (const auto& [name, binding] : bindings.objects())
    if (name.starts_with("__"))
      problems.push_back(fmt::format("type \"{}\" is an introspection type and cannot be bound", name));
  detail::BindIntrospection(bindings, *schema);
  // The constructor is private, which rules out make_shared. The options are moved from here on
  // and must be read through executor->options_.
  std::shared_ptr<Executor> executor(new Executor(schema, std::move(options)));
  Internals& internals = *executor->internals_;
  // The bindings move to their final place before CheckBinding runs, because the resolvers indexed
  // below point into them.
  internals.bindings = std::move(bindings);
  internals.documents = std::make_unique<detail::DocumentCache>(executor->options_.max_cached_documents,
                                                                executor->options_.max_cached_query_bytes);
  for (const auto& [name, binding] : internals.bindings.objects()) {
    detail::TypeResolvers resolvers;
    CheckBinding(*schema, binding, problems, resolvers);
    const Type* type = schema->FindType(name);
    // The keys are Type pointers of the schema, which the executor keeps alive through schema_. A
    // type that failed the check is left out; its problem is already in the list.
    if (type != nullptr && resolvers.binding != nullptr) internals.resolvers.emplace(type, std::move(resolvers));
  }
  for (const Type* root : {schema->query_type(), schema->mutation_type(), schema->subscription_type()}) {
    // A schema may lack an operation type, such as one without mutations.
    if (root == nullptr) continue;
    auto found = internals.resolvers.find(root);
    if (found == internals.resolvers.end()) {
      // A root type that was never bound did not pass through CheckBinding, so its fields are
      // reported here one by one.
      for (const FieldDef& field : root->fields())
        problems.push_back(fmt::format("field \"{}.{}\" has no resolver", root->name(), field.name));
      continue;
    }
    if (!found->second.binding->make_root) {
      problems.push_back(fmt::format("root type \"{}\" needs its root object: bind it with Root()", root->name()));
      continue;
    }
    // The root object is made here, at creation, and not once per request.
    found->second.root = found->second.binding->make_root();
  }
  // All problems go into one failure, joined as "a; b", so they can be corrected together.
  if (!problems.empty()) {
    std::string text;
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    return base::Fail(text);
  }
  return std::shared_ptr<const Executor>(std::move(executor));
}

ExecutionResult Executor::Execute(const base::Context& ctx, const Request& request) const {
  // The temporary shared_ptr from Prepare lives until the end of this full expression, so the
  // document stays alive through the execution even if the cache drops it meanwhile.
  return ExecutePrepared(ctx, *Prepare(request.query), request.operation_name, request.variables);
}

std::shared_ptr<const PreparedDocument> Executor::Prepare(std::string_view query) const {
  detail::DocumentCache& cache = *internals_->documents;
  if (auto kept = cache.Find(query)) return kept;
  auto prepared = PrepareUncached(query);
  // The caller gets the prepared document whether or not the cache keeps it.
  cache.Keep(query, prepared);  // if it validated and came before
  return prepared;
}

std::shared_ptr<const PreparedDocument> Executor::PrepareUncached(std::string_view query) const {
  auto prepared = std::make_shared<PreparedDocument>();
  auto document = language::Parse(query, options_.parse);
  if (!document) {
    // The document pointer stays null here; after validation errors it is set all the same, so a
    // non-null pointer does not mean the document may run.
    prepared->errors.push_back(std::move(document.error()));
    return prepared;
  }
  prepared->errors = validation::Validate(*schema_, *document, options_.validate);
  // Tested only without errors, because IntrospectionOnly expects a valid document. This and
  // Validate must come before the next line, which moves the syntax tree away.
  prepared->introspection_only = prepared->errors.empty() && IntrospectionOnly(*document);
  prepared->document = std::make_shared<const language::Document>(std::move(*document));
  return prepared;
}

ExecutionResult Executor::ExecutePrepared(const base::Context& ctx, const PreparedDocument& prepared,
                                          std::string_view operation_name,
                                          const boost::json::object& variables) const {
  if (!prepared.errors.empty() || !prepared.document) {
    ExecutionResult result;
    result.errors = prepared.errors;
    return result;
  }
  // The owner goes along with the reference, so the execution can share ownership of the syntax
  // tree.
  return RunValid(ctx, prepared.document, *prepared.document, operation_name, variables);
}

size_t Executor::cached_documents() const { return internals_->documents->size(); }

size_t Executor::cached_document_bytes() const { return internals_->documents->bytes(); }

ExecutionResult Executor::ExecuteDocument(const base::Context& ctx, const language::Document& document,
                                          std::string_view operation_name, const boost::json::object& variables) const {
  // No owner is passed: the document belongs to the caller, who must keep it alive until the call
  // returns.
  return Run(ctx, nullptr, document, operation_name, variables);
}

ExecutionResult Executor::Run(const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                              const language::Document& document, std::string_view operation_name,
                              const boost::json::object& inputs) const {
  ExecutionResult result;
  // Validated anew on each call; this path does not use the document cache.
  result.errors = validation::Validate(*schema_, document, options_.validate);
  if (!result.errors.empty()) return result;
  return RunValid(ctx, std::move(owner), document, operation_name, inputs);
}

ExecutionResult Executor::RunValid(const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                                   const language::Document& document, std::string_view operation_name,
                                   const boost::json::object& inputs) const {
  ExecutionResult result;
  auto operation = PickOperation(document, operation_name);
  if (!operation) {
    result.errors.push_back(std::move(operation.error()));
    return result;
  }
  // A valid request for an operation kind the schema has no root type for ends here, with the
  // error located at the operation.
  if (schema_->RootType((*operation)->operation) == nullptr) {
    result.errors.emplace_back(
        fmt::format("Schema is not configured to execute {} operation.", RootName((*operation)->operation)),
        std::vector<SourceLocation>{(*operation)->loc.ToSourceLocation()});
    return result;
  }
  // Needs the picked operation, since the variables are declared on it. Execution gets the coerced
  // values, not the raw inputs.
  auto variables = CoerceVariableValues(
      *schema_, **operation, inputs,
      {.max_errors = options_.max_variable_errors, .max_bytes = options_.max_variable_error_bytes});
  if (!variables) {
    result.errors = std::move(variables.error());
    return result;
  }
  return detail::ExecuteOperation(*this, *internals_, ctx, std::move(owner), document, **operation,
                                  std::move(*variables));
}

}  // namespace graphql
