/*
 * Turns the JSON variables and the written arguments of a request into coerced JSON objects keyed
 * by name, estimates their size, and decides whether directives drop a selection. The object that
 * variable coercion yields is what argument coercion and the directive check take as their
 * variables. Across these steps a missing key means "not provided" and a stored null means an
 * explicit null, and the two take different paths. The size estimates coerce nothing, so they can
 * run before coercion does.
 */
#include "graphql/execution/values.h"

#include <algorithm>

#include <fmt/format.h>

#include "graphql/language/printer.h"
#include "graphql/type/coerce.h"
#include "graphql/type/scalars.h"

namespace graphql {

std::expected<boost::json::object, std::vector<GraphQLError>> CoerceVariableValues(
    const Schema& schema, const language::OperationDefinition& operation, const boost::json::object& inputs,
    VariableErrorLimits limits) {
  std::vector<GraphQLError> errors;
  // Never exceeds limits.max_bytes, because report() adds to it only after its check; the
  // subtraction there therefore cannot wrap around.
  size_t error_bytes = 0;
  bool aborted = false;
  // As graphql-js: the first error past the limit ends coercion with one more error.
  auto report = [&](GraphQLError error) {
    if (aborted) return;
    size_t bytes = ErrorBytes(error);
    // With max_errors at 50, the list takes 50 problems and the 51st is replaced by the limit
    // error, so the caller can get 51 entries. The limit error itself is not counted in
    // error_bytes.
    if (errors.size() >= limits.max_errors || bytes > limits.max_bytes - error_bytes) {
      errors.emplace_back("Too many errors processing variables, error limit reached. Execution aborted.").limit = true;
      aborted = true;
      return;
    }
    error_bytes += bytes;
    errors.push_back(std::move(error));
  };
  boost::json::object coerced;
  WrapperTypes wrappers;  // the coerced values keep no types
  for (const language::VariableDefinition& definition : operation.variables) {
    if (aborted) break;
    const std::string& name = definition.variable.value;
    const Type* type = schema.TypeFromAST(definition.type, wrappers);
    std::vector<SourceLocation> where{definition.loc.ToSourceLocation()};
    if (type == nullptr || !type->IsInputType()) {
      report(GraphQLError(fmt::format("Variable \"${}\" expected value of type \"{}\" which cannot be used as an "
                                      "input type.",
                                      name, language::Print(definition.type)),
                          std::vector<SourceLocation>{definition.type.loc.ToSourceLocation()}));
      continue;
    }
    // A null pointer here means the request left the variable out; a JSON null is a value and is
    // handled further down.
    const boost::json::value* value = inputs.if_contains(name);
    if (value == nullptr) {
      if (definition.default_value) {
        // The default is coerced without variables, hence the nullptr. When it yields no value the
        // name stays absent and nothing is reported here.
        if (auto fallback = ValueFromAST(*type, *definition.default_value, nullptr)) coerced[name] = *fallback;
      } else if (type->IsNonNull()) {
        report(GraphQLError(
            fmt::format("Variable \"${}\" of required type \"{}\" was not provided.", name, type->ToString()), where));
      }
      // A nullable variable without a default stays out of the result, so that an argument using
      // it can still fall back on its own default.
      continue;
    }
    if (value->is_null() && type->IsNonNull()) {
      report(GraphQLError(
          fmt::format("Variable \"${}\" of non-null type \"{}\" must not be null.", name, type->ToString()), where));
      continue;
    }
    // One value can report several problems through the first callback. The second one tells the
    // coercion that the limit is reached; whatever still arrives after that is dropped by
    // report().
    auto result = CoerceInputValue(
        *type, *value,
        [&](const std::vector<PathSegment>& path, const boost::json::value& invalid, const std::string& message) {
          std::string prefix = fmt::format("Variable \"${}\" got invalid value {}", name, Inspect(invalid));
          if (!path.empty()) prefix += fmt::format(" at \"{}{}\"", name, PrintPathArray(path));
          report(GraphQLError(prefix + "; " + message, where));
        },
        [&] { return aborted; });
    if (result) coerced[name] = std::move(*result);
  }
  // One problem is enough to discard the values coerced so far: the caller gets either a complete
  // object or the errors.
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return coerced;
}

// Walks the definitions rather than the written arguments, so an argument without a definition is
// ignored. It returns at the first problem, unlike CoerceVariableValues(), which collects them.
std::expected<boost::json::object, GraphQLError> CoerceArgumentValues(
    const std::vector<InputValueDef>& definitions, const std::vector<language::Argument>& arguments,
    const boost::json::object& variables, const language::Location& where) {
  boost::json::object coerced;
  for (const InputValueDef& definition : definitions) {
    const language::Argument* argument = nullptr;
    // There is no break, so the last of several arguments with the same name counts.
    for (const language::Argument& candidate : arguments)
      if (candidate.name.value == definition.name) argument = &candidate;
    const Type& type = *definition.type;
    if (argument == nullptr) {
      if (definition.coerced_default) {
        coerced[definition.name] = *definition.coerced_default;
      } else if (type.IsNonNull()) {
        return std::unexpected(GraphQLError(
            fmt::format("Argument \"{}\" of required type \"{}\" was not provided.", definition.name, type.ToString()),
            {where.ToSourceLocation()}));
      }
      continue;
    }
    const language::Value& literal = argument->value;
    bool is_null = literal.kind == language::ValueKind::kNull;
    // Only a variable that is the whole argument is looked up here; one nested in a list or object
    // literal is left to ValueFromAST(), which gets the variables below.
    if (literal.kind == language::ValueKind::kVariable) {
      const boost::json::value* value = variables.if_contains(literal.text);
      // A variable without a value acts like an omitted argument. For an argument with default 10
      // given as $x, a missing $x yields 10, while an $x sent as null goes on to the null check.
      if (value == nullptr) {
        if (definition.coerced_default) {
          coerced[definition.name] = *definition.coerced_default;
        } else if (type.IsNonNull()) {
          return std::unexpected(GraphQLError(
              fmt::format("Argument \"{}\" of required type \"{}\" was provided the variable \"${}\" which was not "
                          "provided a runtime value.",
                          definition.name, type.ToString(), literal.text),
              {literal.loc.ToSourceLocation()}));
        }
        continue;
      }
      is_null = value->is_null();
    }
    // Covers both a written null and a variable holding null. This comes before ValueFromAST() so
    // that null gets its own message instead of the general "has invalid value".
    if (is_null && type.IsNonNull())
      return std::unexpected(GraphQLError(
          fmt::format("Argument \"{}\" of non-null type \"{}\" must not be null.", definition.name, type.ToString()),
          {literal.loc.ToSourceLocation()}));
    std::optional<boost::json::value> value = ValueFromAST(type, literal, &variables);
    if (!value)
      return std::unexpected(
          GraphQLError(fmt::format("Argument \"{}\" has invalid value {}.", definition.name, language::Print(literal)),
                       {literal.loc.ToSourceLocation()}));
    coerced[definition.name] = std::move(*value);
  }
  return coerced;
}

// {"a": [1, "xyz"]} counts 16 for the object, 1 for the key, 16 for the array, 16 for the number
// and 16 + 3 for the string: 68.
uint64_t ValueBytes(const boost::json::value& root) {
  // Without recursion: a variable may nest as deep as the request's JSON.
  uint64_t bytes = 0;
  std::vector<const boost::json::value*> stack{&root};
  while (!stack.empty()) {
    // The reference is to the value inside root, not to the stack slot, so it outlasts the pop and
    // any growth of the stack.
    const boost::json::value& value = *stack.back();
    stack.pop_back();
    bytes += kValueBytes;
    if (value.is_string()) {
      bytes += value.get_string().size();
    } else if (value.is_array()) {
      for (const boost::json::value& item : value.get_array()) stack.push_back(&item);
    } else if (value.is_object()) {
      for (const auto& member : value.get_object()) {
        bytes += member.key().size();
        stack.push_back(&member.value());
      }
    }
  }
  return bytes;
}

namespace {

// The literal's share of ArgumentValuesBytes (literals nest no deeper than
// the parser allows).
uint64_t LiteralBytes(const language::Value& literal, const std::function<uint64_t(std::string_view)>& variable_bytes) {
  switch (literal.kind) {
    // No kValueBytes is added, since the callback's figure stands for the variable's whole value.
    case language::ValueKind::kVariable: return variable_bytes(literal.text);
    case language::ValueKind::kList: {
      uint64_t bytes = kValueBytes;
      for (const language::Value& item : literal.list) bytes += LiteralBytes(item, variable_bytes);
      return bytes;
    }
    case language::ValueKind::kObject: {
      uint64_t bytes = kValueBytes;
      for (const language::ObjectField& field : literal.fields)
        bytes += field.name.value.size() + LiteralBytes(field.value, variable_bytes);
      return bytes;
    }
    // Numbers count their written text as well, so 123 gives 19 here but 16 in ValueBytes().
    default: return kValueBytes + literal.text.size();
  }
}

}  // namespace

// Counts what is written, repeated names included; a default filled in for an omitted argument
// adds nothing.
uint64_t ArgumentValuesBytes(const std::vector<language::Argument>& arguments,
                             const std::function<uint64_t(std::string_view)>& variable_bytes) {
  uint64_t bytes = 0;
  for (const language::Argument& argument : arguments)
    bytes += argument.name.value.size() + LiteralBytes(argument.value, variable_bytes);
  return bytes;
}

namespace {

// The `if` argument of @skip or @include: true, false or absent (invalid). A
// nullable variable with a default may be sent as null, which the non-null
// argument refuses, as graphql-js does.
std::expected<std::optional<bool>, GraphQLError> IfArgument(const language::Directive& directive,
                                                            const boost::json::object& variables) {
  for (const language::Argument& argument : directive.arguments) {
    if (argument.name.value != "if") continue;
    const language::Value& literal = argument.value;
    if (literal.kind == language::ValueKind::kBoolean) return literal.boolean;
    if (literal.kind == language::ValueKind::kVariable) {
      const boost::json::value* value = variables.if_contains(literal.text);
      // A variable that is missing or holds another type returns nothing here, and the search goes
      // on to the end.
      if (value != nullptr && value->is_bool()) return value->get_bool();
      if (value != nullptr && value->is_null())
        return std::unexpected(GraphQLError("Argument \"if\" of non-null type \"Boolean!\" must not be null.",
                                            {literal.loc.ToSourceLocation()}));
    }
  }
  // The caller treats this empty result as if the directive were not there.
  return std::nullopt;
}

}  // namespace

std::expected<bool, GraphQLError> ShouldIncludeNode(const std::vector<language::Directive>& directives,
                                                    const boost::json::object& variables) {
  // @skip before @include, whatever their order, as graphql-js decides.
  for (std::string_view name : {"skip", "include"}) {
    // Only the first directive of each name is looked at. When @skip already drops the selection,
    // the condition of @include is never read, so a null there raises no error.
    auto found = std::find_if(directives.begin(), directives.end(),
                              [&](const language::Directive& directive) { return directive.name.value == name; });
    if (found == directives.end()) continue;
    auto condition = IfArgument(*found, variables);
    if (!condition) return std::unexpected(std::move(condition.error()));
    // The first test asks whether there is a condition, the second reads it. @skip drops on true
    // and @include on false: for @include(if: false), false equals (name == "skip"), which is
    // false, so the selection goes.
    if (*condition && **condition == (name == "skip")) return false;
  }
  return true;
}

}  // namespace graphql
