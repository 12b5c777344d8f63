// Variable values, argument values and directive arguments of a request
// (GraphQL specification, October 2021, sections 6.1.2 and 6.4.1), with
// graphql-js's messages.
#pragma once

#include <boost/json/value.hpp>

#include <expected>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql {

// CoerceVariableValues(): the operation's variables from the request's JSON,
// defaults applied; or the problems found. After max_errors problems, within
// one variable or across them, coercion stops with one more error, "Too many
// errors processing variables, error limit reached. Execution aborted.", as in
// graphql-js.
std::expected<boost::json::object, std::vector<GraphQLError>> CoerceVariableValues(
    const Schema& schema, const language::OperationDefinition& operation, const boost::json::object& inputs,
    size_t max_errors = 50);

// CoerceArgumentValues(): the arguments of a field or directive.
std::expected<boost::json::object, GraphQLError> CoerceArgumentValues(
    const std::vector<InputValueDef>& definitions, const std::vector<language::Argument>& arguments,
    const boost::json::object& variables, const language::Location& where);

// Whether @skip and @include let a selection through, or graphql-js's error
// for an `if` that is null.
std::expected<bool, GraphQLError> ShouldIncludeNode(const std::vector<language::Directive>& directives,
                                                    const boost::json::object& variables);

}  // namespace graphql
