// The GraphQL parser: executable documents and the type-system language
// (GraphQL specification, October 2021, sections 2 and 3), after graphql-js's
// parser, one parse function per grammar production.
//
// Errors come back as a GraphQLError "Syntax Error: ..." located at the
// offending token. Bad input never crashes: the source must be valid UTF-8,
// nesting depth (selection sets, list and object values, type references) is
// bounded, and a token limit can be set.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/language/source.h"

namespace graphql::language {

struct ParseOptions {
  // At most this many tokens, `#` comments counted (graphql-js does not count
  // them); 0 means no limit.
  size_t max_tokens = 0;
  // At most this many nested selection sets, list/object values and type
  // wrappers. Bounds the parser's recursion, so it cannot be switched off.
  size_t max_depth = 128;
  // Accepts an empty pair of parentheses in field and directive definitions,
  // as in `reset(): Boolean!` (the GraphQL grammar, and graphql-js, require at
  // least one argument between them).
  bool allow_empty_argument_definitions = false;
  // Takes the `#` comment lines directly above a type-system definition (type,
  // field, argument, input field, enum value, directive) as its description
  // when it has no string description. Without it, comments are not kept.
  bool comment_descriptions = true;
};

// Parses a whole document (any mix of executable and type-system definitions).
std::expected<Document, GraphQLError> Parse(std::shared_ptr<const Source> source, const ParseOptions& options = {});
std::expected<Document, GraphQLError> Parse(std::string_view text, const ParseOptions& options = {});

// Parses one value literal, e.g. `{a: [1, 2], b: $v}` (variables allowed).
std::expected<Value, GraphQLError> ParseValue(std::string_view text, const ParseOptions& options = {});
// Parses one type reference, e.g. `[String!]!`.
std::expected<TypeRef, GraphQLError> ParseType(std::string_view text, const ParseOptions& options = {});

}  // namespace graphql::language
