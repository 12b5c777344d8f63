#include "graphql/execution/executor.h"

#include <fmt/format.h>

#include <boost/json/serialize.hpp>

#include <set>

#include "graphql/execution/executor_internals.h"
#include "graphql/execution/introspection.h"
#include "graphql/execution/response.h"
#include "graphql/execution/values.h"

#if __has_include("graphql/validation/validate.h") && defined(GRAPHQL_HAS_VALIDATION)
#include "graphql/validation/validate.h"
#define GRAPHQL_VALIDATE 1
#endif

namespace graphql {
namespace {

const char* RootName(language::OperationType operation) {
  switch (operation) {
    case language::OperationType::kQuery: return "query";
    case language::OperationType::kMutation: return "mutation";
    case language::OperationType::kSubscription: return "subscription";
  }
  return "query";
}

// Checks one binding against its type; appends what is wrong.
void CheckBinding(const Schema& schema, const ObjectBinding& binding, std::vector<std::string>& problems,
                  detail::TypeResolvers& out) {
  const Type* type = schema.FindType(binding.type_name);
  if (type == nullptr) {
    problems.push_back(fmt::format("type \"{}\" is bound but the schema does not define it", binding.type_name));
    return;
  }
  if (type->kind() != TypeKind::kObject) {
    problems.push_back(fmt::format("type \"{}\" is bound but is not an object type", binding.type_name));
    return;
  }
  if (binding.conflicting_types)
    problems.push_back(fmt::format("type \"{}\" is bound to two different C++ types", binding.type_name));
  out.binding = &binding;
  out.fields.assign(type->fields().size(), nullptr);
  for (const FieldBinding& field : binding.fields) {
    const FieldDef* definition = type->FindField(field.name);
    if (definition == nullptr) {
      problems.push_back(
          fmt::format("field \"{}.{}\" is bound but the schema does not define it", binding.type_name, field.name));
      continue;
    }
    if (out.fields[definition->index] != nullptr) {
      problems.push_back(fmt::format("field \"{}.{}\" is bound twice", binding.type_name, field.name));
      continue;
    }
    out.fields[definition->index] = &field;
  }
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
  if (tree) out["data"] = Data();
  if (!errors.empty()) out["errors"] = ErrorsToJSON(errors);
  return out;
}

std::string ExecutionResult::Serialize() const {
  std::string out;
  out.reserve(256 + (tree ? tree->arena.used() : 0));
  out += '{';
  if (tree) {
    out += "\"data\":";
    detail::WriteJSON(tree->root, out);
  }
  if (!errors.empty()) {
    if (tree) out += ',';
    out += "\"errors\":";
    out += boost::json::serialize(ErrorsToJSON(errors));
  }
  out += '}';
  return out;
}

Executor::Executor(std::shared_ptr<const Schema> schema, ExecutorOptions options)
    : schema_(std::move(schema)), options_(std::move(options)), internals_(std::make_unique<Internals>()) {}

Executor::~Executor() = default;

base::Result<std::shared_ptr<const Executor>> Executor::Create(std::shared_ptr<const Schema> schema,
                                                               Bindings bindings, ExecutorOptions options) {
  if (schema == nullptr) return base::Fail("no schema");
  std::vector<std::string> problems;
  for (const auto& [name, binding] : bindings.objects())
    if (name.starts_with("__"))
      problems.push_back(fmt::format("type \"{}\" is an introspection type and cannot be bound", name));
  detail::BindIntrospection(bindings, *schema);
  std::shared_ptr<Executor> executor(new Executor(schema, std::move(options)));
  Internals& internals = *executor->internals_;
  internals.bindings = std::move(bindings);
  for (const auto& [name, binding] : internals.bindings.objects()) {
    detail::TypeResolvers resolvers;
    CheckBinding(*schema, binding, problems, resolvers);
    const Type* type = schema->FindType(name);
    if (type != nullptr && resolvers.binding != nullptr) internals.resolvers.emplace(type, std::move(resolvers));
  }
  for (const Type* root : {schema->query_type(), schema->mutation_type(), schema->subscription_type()}) {
    if (root == nullptr) continue;
    auto found = internals.resolvers.find(root);
    if (found == internals.resolvers.end()) {
      for (const FieldDef& field : root->fields())
        problems.push_back(fmt::format("field \"{}.{}\" has no resolver", root->name(), field.name));
      continue;
    }
    if (!found->second.binding->make_root) {
      problems.push_back(fmt::format("root type \"{}\" needs its root object: bind it with Root()", root->name()));
      continue;
    }
    found->second.root = found->second.binding->make_root();
  }
  if (!problems.empty()) {
    std::string text;
    for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
    return base::Fail(text);
  }
  return std::shared_ptr<const Executor>(std::move(executor));
}

ExecutionResult Executor::Execute(const base::Context& ctx, const Request& request) const {
  ExecutionResult result;
  auto document = language::Parse(request.query, options_.parse);
  if (!document) {
    result.errors.push_back(std::move(document.error()));
    return result;
  }
  auto owner = std::make_shared<const language::Document>(std::move(*document));
#ifdef GRAPHQL_VALIDATE
  std::vector<GraphQLError> invalid = validation::Validate(*schema_, *owner);
  if (!invalid.empty()) {
    result.errors = std::move(invalid);
    return result;
  }
#endif
  const language::OperationDefinition* operation = nullptr;
  std::string error;
  for (const language::Definition& definition : owner->definitions) {
    const auto* candidate = definition.AsOperation();
    if (candidate == nullptr) continue;
    if (request.operation_name.empty()) {
      if (operation != nullptr) {
        error = "Must provide operation name if query contains multiple operations.";
        break;
      }
      operation = candidate;
    } else if (candidate->name && candidate->name->value == request.operation_name) {
      operation = candidate;
    }
  }
  if (error.empty() && operation == nullptr)
    error = request.operation_name.empty() ? "Must provide an operation."
                                           : fmt::format("Unknown operation named \"{}\".", request.operation_name);
  if (!error.empty()) {
    result.errors.emplace_back(std::move(error));
    return result;
  }
  return Run(ctx, owner, *operation, request.variables);
}

ExecutionResult Executor::ExecuteDocument(const base::Context& ctx, const language::Document& document,
                                          std::string_view operation_name, const boost::json::object& variables) const {
  for (const language::Definition& definition : document.definitions) {
    const auto* operation = definition.AsOperation();
    if (operation == nullptr) continue;
    if (operation_name.empty() || (operation->name && operation->name->value == operation_name))
      return Run(ctx, nullptr, *operation, variables, &document);
  }
  ExecutionResult result;
  result.errors.emplace_back(operation_name.empty()
                                 ? std::string("Must provide an operation.")
                                 : fmt::format("Unknown operation named \"{}\".", operation_name));
  return result;
}

ExecutionResult Executor::Run(const base::Context& ctx, std::shared_ptr<const language::Document> owner,
                              const language::OperationDefinition& operation, const boost::json::object& inputs,
                              const language::Document* document) const {
  ExecutionResult result;
  if (schema_->RootType(operation.operation) == nullptr) {
    result.errors.emplace_back(
        fmt::format("Schema is not configured to execute {} operation.", RootName(operation.operation)),
        std::vector<SourceLocation>{operation.loc.ToSourceLocation()});
    return result;
  }
  auto variables = CoerceVariableValues(*schema_, operation, inputs);
  if (!variables) {
    result.errors = std::move(variables.error());
    return result;
  }
  const language::Document& doc = document != nullptr ? *document : *owner;
  return detail::ExecuteOperation(*this, *internals_, ctx, std::move(owner), doc, operation, std::move(*variables));
}

}  // namespace graphql
