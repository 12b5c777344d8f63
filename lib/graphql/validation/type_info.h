// TypeInfo: the schema types that belong to the node being visited, kept as
// stacks while a document is walked (graphql-js's TypeInfo). Validation rules
// read it to learn the parent type of a field, the definition of the field or
// argument, and the input type expected at a value.
//
// Every accessor may return null: the document is not yet known to be valid,
// so an unknown field or argument simply leaves "no type" on the stack.
#pragma once

#include <vector>

#include "graphql/language/ast.h"
#include "graphql/type/schema.h"

namespace graphql::validation {

class TypeInfo {
 public:
  // Wrapping types of variables that the schema does not declare are made in
  // wrappers, which must outlive the types this TypeInfo hands out.
  TypeInfo(const Schema& schema, WrapperTypes& wrappers) : schema_(schema), wrappers_(wrappers) {}

  // The output type of the current field, fragment or operation.
  const Type* type() const { return Top(type_stack_); }
  // The composite type whose selection set is being visited.
  const Type* parent_type() const { return Top(parent_type_stack_); }
  // The input type expected at the current argument, list item, input field or variable definition.
  const Type* input_type() const { return Top(input_type_stack_); }
  // The input type one level out (the list or input object around the current value).
  const Type* parent_input_type() const {
    return input_type_stack_.size() > 1 ? input_type_stack_[input_type_stack_.size() - 2] : nullptr;
  }
  const FieldDef* field_def() const { return Top(field_def_stack_); }
  // The default of the current argument or input field, as written in the schema; null when it has none.
  const language::Value* default_value() const { return Top(default_value_stack_); }
  const DirectiveDef* directive() const { return directive_; }
  const InputValueDef* argument() const { return argument_; }

  void EnterOperation(const language::OperationDefinition& operation);
  void LeaveOperation() { type_stack_.pop_back(); }
  // Fragment definitions and inline fragments; null `type_condition` keeps the current type.
  void EnterFragment(const language::Name* type_condition);
  void LeaveFragment() { type_stack_.pop_back(); }
  void EnterSelectionSet();
  void LeaveSelectionSet() { parent_type_stack_.pop_back(); }
  void EnterField(const language::Field& field);
  void LeaveField();
  void EnterDirective(const language::Directive& directive);
  void LeaveDirective() { directive_ = nullptr; }
  void EnterVariableDefinition(const language::VariableDefinition& definition);
  void LeaveVariableDefinition() { input_type_stack_.pop_back(); }
  void EnterArgument(const language::Argument& argument);
  void LeaveArgument();
  // Only lists change the expected type; other values leave the stacks alone.
  void EnterValue(const language::Value& value);
  void LeaveValue(const language::Value& value);
  void EnterObjectField(const language::ObjectField& field);
  void LeaveObjectField();

 private:
  template <class T>
  static T* Top(const std::vector<T*>& stack) {
    return stack.empty() ? nullptr : stack.back();
  }
  const FieldDef* FindFieldDef(const Type* parent, const std::string& name) const;

  const Schema& schema_;
  WrapperTypes& wrappers_;
  std::vector<const Type*> type_stack_;
  std::vector<const Type*> parent_type_stack_;
  std::vector<const Type*> input_type_stack_;
  std::vector<const FieldDef*> field_def_stack_;
  std::vector<const language::Value*> default_value_stack_;
  const DirectiveDef* directive_ = nullptr;
  const InputValueDef* argument_ = nullptr;
};

}  // namespace graphql::validation
