// Input coercion (GraphQL specification, October 2021, sections 3.10 to 3.12
// and 6.1.2), after graphql-js's coerceInputValue and valueFromAST.
//
// Coerced values are JSON: Int as int64, Float as double, ID and enum values
// as strings, input objects as objects with defaults filled in.
#pragma once

#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql {

// Called for each problem: the path within the value (keys and indices), the
// offending value and the message, e.g. `Expected type "Int". ...`.
using InputErrorHandler =
    std::function<void(const std::vector<PathSegment>& path, const boost::json::value& invalid, const std::string& message)>;

// Asked after each reported problem: true ends the coercion at once (the
// caller has seen enough errors).
using InputErrorLimit = std::function<bool()>;

// Coerces a JSON input (a variable's value) to type. Returns nullopt when an
// error was reported.
std::optional<boost::json::value> CoerceInputValue(const Type& type, const boost::json::value& value,
                                                   const InputErrorHandler& on_error,
                                                   const InputErrorLimit& stop = nullptr);

// The value of a literal for type, with variables (already coerced) taken from
// `variables` (may be null). nullopt when the literal is not valid for type or
// refers to a variable that has no value where one is needed.
std::optional<boost::json::value> ValueFromAST(const Type& type, const language::Value& literal,
                                               const boost::json::object* variables);

// ".a[0].b" for graphql-js's printPathArray.
std::string PrintPathArray(const std::vector<PathSegment>& path);

}  // namespace graphql
