// Prints syntax trees back as GraphQL text, in graphql-js's layout (two-space
// indentation, one selection per line, arguments wrapped past 80 columns).
// Values print on one line: `{a: [1, 2], b: "x"}`, as validation messages quote them.
#pragma once

#include <string>

#include "graphql/language/ast.h"

namespace graphql::language {

std::string Print(const Document& document);
std::string Print(const Definition& definition);
std::string Print(const SelectionSet& selection_set);
std::string Print(const Value& value);
std::string Print(const TypeRef& type);

}  // namespace graphql::language
