// ValidationContext: what the rules of one validation share: the schema and
// document, the TypeInfo of the main walk, the error list with its limit, and
// cached facts about fragments and variable usages (graphql-js's
// ValidationContext).
//
// Reporting an error past the limit, or spending more fragment work than the
// budget allows, ends the validation: the context appends the closing error
// and throws ValidationAborted, which only Validate catches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/ast.h"
#include "graphql/type/schema.h"
#include "graphql/validation/type_info.h"
#include "graphql/validation/validate.h"

namespace graphql::validation {

// Thrown by ValidationContext to stop a validation early; never leaves Validate.
struct ValidationAborted {};

// One use of a variable, with the input type and default of its position.
struct VariableUsage {
  const language::Value* node = nullptr;  // the kVariable value
  const Type* type = nullptr;             // expected input type, null when unknown
  const language::Value* default_value = nullptr;  // default of the position, null when none
  const Type* parent_type = nullptr;      // the input type around the position
};

class ValidationContext {
 public:
  ValidationContext(const Schema& schema, const language::Document& document, const ValidateOptions& options);

  const Schema& schema() const { return schema_; }
  const language::Document& document() const { return document_; }
  TypeInfo& type_info() { return type_info_; }

  // The TypeInfo of the main walk, for the node being visited.
  const Type* type() const { return type_info_.type(); }
  const Type* parent_type() const { return type_info_.parent_type(); }
  const Type* input_type() const { return type_info_.input_type(); }
  const Type* parent_input_type() const { return type_info_.parent_input_type(); }
  const FieldDef* field_def() const { return type_info_.field_def(); }
  const DirectiveDef* directive() const { return type_info_.directive(); }
  // The type a variable definition names; wrappings the schema does not
  // declare live as long as this context.
  const Type* TypeFromAST(const language::TypeRef& reference) { return schema_.TypeFromAST(reference, wrappers_); }
  const InputValueDef* argument() const { return type_info_.argument(); }

  void ReportError(GraphQLError error);
  void ReportError(std::string message, std::initializer_list<language::Location> nodes);
  void ReportError(std::string message, const std::vector<language::Location>& nodes);
  std::vector<GraphQLError> TakeErrors() { return std::move(errors_); }
  // The errors that may still be reported before the one that ends the validation.
  size_t errors_left() const { return errors_.size() < options_.max_errors ? options_.max_errors - errors_.size() : 0; }
  // The locations one error keeps; rules that list many may stop there.
  size_t max_error_locations() const { return options_.max_error_locations; }

  // The fragment definition of that name (the last one when several share it).
  const language::FragmentDefinition* FindFragment(std::string_view name) const;
  // The fragment spreads anywhere inside a selection set (not following them).
  const std::vector<const language::FragmentSpread*>& FragmentSpreads(const language::SelectionSet& set);
  // The fragments the operations reach through spreads, directly or not, each once.
  std::vector<const language::FragmentDefinition*> RecursivelyReferencedFragments(
      const std::vector<const language::OperationDefinition*>& operations);
  // Variables used inside one definition (not following spreads), in document order.
  const std::vector<VariableUsage>& VariableUsages(const language::OperationDefinition& operation);
  const std::vector<VariableUsage>& VariableUsages(const language::FragmentDefinition& fragment);
  // Variables used by an operation and every fragment it reaches.
  const std::vector<VariableUsage>& RecursiveVariableUsages(const language::OperationDefinition& operation);

  // Charges work done on fragments against a fixed budget, so that documents
  // built to make the fragment checks explode end with "Validation aborted."
  void SpendFragmentWork(size_t cost);
  // Ends the validation with "Validation aborted." (for rules with budgets of their own).
  [[noreturn]] void Abort();

 private:
  const Schema& schema_;
  const language::Document& document_;
  WrapperTypes wrappers_;  // before type_info_, which uses it
  TypeInfo type_info_;
  ValidateOptions options_;
  std::vector<GraphQLError> errors_;
  size_t error_bytes_ = 0;
  std::unordered_map<std::string_view, const language::FragmentDefinition*> fragments_;
  std::unordered_map<const language::SelectionSet*, std::vector<const language::FragmentSpread*>> spreads_;
  std::unordered_map<const void*, std::vector<VariableUsage>> variable_usages_;
  std::unordered_map<const void*, std::vector<VariableUsage>> recursive_variable_usages_;
  int64_t remaining_fragment_work_ = 50000;
};

}  // namespace graphql::validation
