// A validation rule: a visitor over the syntax tree of a document. The walker
// calls each hook on entering and leaving the matching node, for all rules in
// turn, with the TypeInfo of the ValidationContext already describing the node.
// Rules report errors through the ValidationContext they were made with.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql::validation {

class ValidationContext;

// The node that holds a list of directives, for rules that count directives
// per location. Type extensions share the location of their type, and schema
// extensions that of the schema.
struct DirectivesOwner {
  enum class Kind { kSchema, kType, kOther };
  Kind kind = Kind::kOther;
  std::string_view type_name;  // kType only
};

class Rule {
 public:
  virtual ~Rule() = default;

  virtual void EnterDocument(const language::Document&) {}
  virtual void LeaveDocument(const language::Document&) {}
  virtual void EnterOperation(const language::OperationDefinition&) {}
  virtual void LeaveOperation(const language::OperationDefinition&) {}
  virtual void EnterFragmentDefinition(const language::FragmentDefinition&) {}
  virtual void LeaveFragmentDefinition(const language::FragmentDefinition&) {}
  virtual void EnterVariableDefinition(const language::VariableDefinition&) {}
  virtual void LeaveVariableDefinition(const language::VariableDefinition&) {}
  // `of_inline_fragment`: the selection set belongs to an inline fragment.
  virtual void EnterSelectionSet(const language::SelectionSet&, bool /*of_inline_fragment*/) {}
  virtual void LeaveSelectionSet(const language::SelectionSet&) {}
  virtual void EnterField(const language::Field&) {}
  virtual void LeaveField(const language::Field&) {}
  virtual void EnterFragmentSpread(const language::FragmentSpread&) {}
  virtual void EnterInlineFragment(const language::InlineFragment&) {}
  virtual void LeaveInlineFragment(const language::InlineFragment&) {}
  // Called on entering any node that holds directives, before its children.
  virtual void EnterDirectives(const std::vector<language::Directive>&, const DirectivesOwner&) {}
  // `location`: where the directive is applied (FIELD, QUERY, OBJECT, ...).
  virtual void EnterDirective(const language::Directive&, DirectiveLocation /*location*/) {}
  virtual void LeaveDirective(const language::Directive&) {}
  // `of_directive`: the argument is given to a directive rather than a field.
  virtual void EnterArgument(const language::Argument&, bool /*of_directive*/) {}
  virtual void LeaveArgument(const language::Argument&) {}
  // Every value, variables included, list items and input field values too.
  virtual void EnterValue(const language::Value&) {}
  virtual void LeaveValue(const language::Value&) {}
  virtual void EnterObjectField(const language::ObjectField&) {}
  virtual void LeaveObjectField(const language::ObjectField&) {}
  // A reference to a named type: in a variable type, a type condition, or
  // anywhere in a type-system definition (`in_type_system` then).
  virtual void EnterNamedType(const language::Name&, bool /*in_type_system*/) {}

 protected:
  // From an enter hook: this rule sees nothing below the node being entered,
  // and its leave hook for that node is not called. Other rules are unaffected.
  void SkipSubtree() { skip_requested_ = true; }

 private:
  friend class Walker;
  bool skip_requested_ = false;
  size_t skipping_depth_ = 0;  // depth of the skipped node, 0 when not skipping
};

// Makes a rule for one validation of one document.
using RuleFactory = std::unique_ptr<Rule> (*)(ValidationContext&);

}  // namespace graphql::validation
