// Coercion of leaf values (built-in scalars `Int`, `Float`, `String`,
// `Boolean`, `ID`, custom scalars and enums), with graphql-js's messages
// (GraphQL specification, October 2021, section 3.5).
//
// `Int` is a signed 32-bit integer: a value outside that range is an error in
// both directions ("Int cannot represent non 32-bit signed integer value: ...").
// `Float` must be finite. Custom scalars pass values through unchanged.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <string_view>

#include "base/result.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql {

// Whether name is one of the five built-in scalars.
bool IsBuiltInScalar(std::string_view name);

// Output coercion: a resolver's value for a field of leaf type `type`.
base::Result<boost::json::value> SerializeLeaf(const Type& type, const boost::json::value& value);

// Input coercion of a JSON value (variables): the internal value or an error
// such as `Int cannot represent non-integer value: "abc"`.
base::Result<boost::json::value> ParseLeafValue(const Type& type, const boost::json::value& value);

// Input coercion of a literal without variables (validation, defaults).
base::Result<boost::json::value> ParseLeafLiteral(const Type& type, const language::Value& literal);

// Values in messages are cut short past this many bytes, so that a message
// about a huge value (a variable of a megabyte) stays small.
inline constexpr size_t kMaxInspectLength = 100;

// A JSON value as graphql-js's inspect() prints it in messages: strings
// quoted, objects as `{ a: 1 }`, lists as `[1, 2]`, at most 10 items of a list
// and two levels deep. Beyond kMaxInspectLength bytes the text is cut short
// (graphql-js prints it whole): `"aaa..."`, `[1, 2, ... 98 more items]`,
// `{ a: 1, ... 20000 more fields }`; an object key past kMaxInspectLength
// bytes of its own: `{ kkk...: 1 }`.
std::string Inspect(const boost::json::value& value);

// A name taken from a request (an object key, an enum value sent as a
// string) for a message, cut short past kMaxInspectLength bytes: `aaa...`.
std::string CutShort(std::string_view text);

// A number as JavaScript prints it (1, 1.5, 1e+21), for messages and for
// String coercion of numbers.
std::string FormatNumber(double value);

}  // namespace graphql
