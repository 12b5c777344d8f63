// Walks a document, or one definition of it, in graphql-js's visiting order,
// keeping a TypeInfo up to date and calling the hooks of several rules in
// parallel: on entering a node the TypeInfo moves first, then each rule's
// enter hook runs in rule order; on leaving, the rules' leave hooks run, then
// the TypeInfo moves back. A rule that asks to skip a subtree misses only
// that subtree; the other rules still see it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "graphql/language/ast.h"
#include "graphql/validation/rule.h"
#include "graphql/validation/type_info.h"

namespace graphql::validation {

class Walker {
 public:
  Walker(TypeInfo& type_info, std::span<Rule* const> rules) : type_info_(type_info), rules_(rules) {}

  void Walk(const language::Document& document);
  void Walk(const language::OperationDefinition& operation);
  void Walk(const language::FragmentDefinition& fragment);

 private:
  template <class Hook>
  void Enter(Hook&& hook);
  template <class Hook>
  void Leave(Hook&& hook);
  void EnterDirectives(const std::vector<language::Directive>& directives, const DirectivesOwner& owner);

  void WalkDefinition(const language::Definition& definition);
  void WalkVariableDefinition(const language::VariableDefinition& definition);
  void WalkSelectionSet(const language::SelectionSet& set, bool of_inline_fragment);
  void WalkSelection(const language::Selection& selection);
  void WalkField(const language::Field& field);
  void WalkFragmentSpread(const language::FragmentSpread& spread);
  void WalkInlineFragment(const language::InlineFragment& fragment);
  void WalkDirectives(const std::vector<language::Directive>& directives, DirectiveLocation location);
  void WalkArgument(const language::Argument& argument, bool of_directive);
  void WalkValue(const language::Value& value);
  void WalkObjectField(const language::ObjectField& field);
  void WalkNamedType(const language::Name& name, bool in_type_system);
  void WalkTypeRef(const language::TypeRef& type, bool in_type_system);

  // Type-system definitions: only their directives, type references and default values matter here.
  void WalkSchemaDefinition(const language::SchemaDefinition& schema);
  void WalkTypeDefinition(const language::TypeDefinition& type);
  void WalkFieldDefinition(const language::FieldDefinition& field);
  void WalkInputValueDefinition(const language::InputValueDefinition& input, DirectiveLocation location);
  void WalkDirectiveDefinition(const language::DirectiveDefinition& directive);

  TypeInfo& type_info_;
  std::span<Rule* const> rules_;
  size_t depth_ = 0;
};

}  // namespace graphql::validation
