// Variable values, argument values and directive arguments of a request
// (GraphQL specification, October 2021, sections 6.1.2 and 6.4.1), with
// graphql-js's messages.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql {

// How many problems variable coercion reports, and how large they may be
// together (ErrorBytes()).
struct VariableErrorLimits {
  size_t max_errors = 50;
  size_t max_bytes = 64 * 1024;
};

// CoerceVariableValues(): the operation's variables from the request's JSON,
// defaults applied; or the problems found. After max_errors problems, within
// one variable or across them, coercion stops with one more error, "Too many
// errors processing variables, error limit reached. Execution aborted.", as in
// graphql-js; so it does at the problem that would take the list past
// max_bytes.
std::expected<boost::json::object, std::vector<GraphQLError>> CoerceVariableValues(
    const Schema& schema, const language::OperationDefinition& operation, const boost::json::object& inputs,
    VariableErrorLimits limits = {});

// CoerceArgumentValues(): the arguments of a field or directive.
std::expected<boost::json::object, GraphQLError> CoerceArgumentValues(
    const std::vector<InputValueDef>& definitions, const std::vector<language::Argument>& arguments,
    const boost::json::object& variables, const language::Location& where);

// The bytes a coerced JSON value holds, about: every value counts
// kValueBytes, strings and object keys their length besides.
inline constexpr uint64_t kValueBytes = 16;
uint64_t ValueBytes(const boost::json::value& value);

// The bytes that CoerceArgumentValues() would hold for arguments, estimated
// from the literals without coercing anything; a variable counts what
// variable_bytes says its value holds (it is copied wherever it is used).
uint64_t ArgumentValuesBytes(const std::vector<language::Argument>& arguments,
                             const std::function<uint64_t(std::string_view)>& variable_bytes);

// Whether @skip and @include let a selection through, or graphql-js's error
// for an `if` that is null.
std::expected<bool, GraphQLError> ShouldIncludeNode(const std::vector<language::Directive>& directives,
                                                    const boost::json::object& variables);

}  // namespace graphql
