// All variable usages are allowed (GraphQL specification, section 5.8.5): a
// variable's type fits every position it is used in. A nullable variable may
// fill a non-null position when the variable or the position has a default
// (the GraphQL specification's IsVariableUsageAllowed).
#include <string>
#include <unordered_map>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Only the outermost non-null wrapper is relaxed here; inner wrappers go to IsTypeSubTypeOf as
// they are. A variable of type Int with default 5 in an Int! position takes the first branch and
// is compared as Int against Int, so it passes; without a default on either side it is refused
// before any comparison.
bool AllowedVariableUsage(const Schema& schema, const Type* variable_type, const language::Value* variable_default,
                          const Type* location_type, const language::Value* location_default) {
  if (location_type->IsNonNull() && !variable_type->IsNonNull()) {
    // A default written as the literal null counts as no default, since it could still put null
    // into the position.
    bool has_non_null_variable_default =
        variable_default != nullptr && variable_default->kind != language::ValueKind::kNull;
    // For the position, in contrast, the presence of a default is enough, whatever its value.
    if (!has_non_null_variable_default && location_default == nullptr) return false;
    return schema.IsTypeSubTypeOf(variable_type, location_type->of_type());
  }
  return schema.IsTypeSubTypeOf(variable_type, location_type);
}

// Gathers the definitions of the current operation while it is walked and checks all usages on
// leaving it. A fragment's usages are checked once for each operation that reaches it, against
// that operation's own definitions.
class VariablesInAllowedPosition : public Rule {
 public:
  explicit VariablesInAllowedPosition(ValidationContext& context) : context_(context) {}

  // Variables are scoped to one operation, so definitions of the previous one must not leak into
  // this one.
  void EnterOperation(const language::OperationDefinition&) override { definitions_.clear(); }
  void EnterVariableDefinition(const language::VariableDefinition& definition) override {
    // The map points into the document's nodes, and a repeated variable name keeps its last
    // definition.
    definitions_[definition.variable.value] = &definition;
  }
  void LeaveOperation(const language::OperationDefinition& operation) override {
    const Schema& schema = context_.schema();
    for (const VariableUsage& usage : context_.RecursiveVariableUsages(operation)) {
      auto found = definitions_.find(usage.node->text);
      // Without a definition or a known position type there is nothing to compare, so the usage is
      // passed over without an error.
      if (found == definitions_.end() || usage.type == nullptr) continue;
      const language::VariableDefinition& definition = *found->second;
      const Type* variable_type = context_.TypeFromAST(definition.type);
      if (variable_type == nullptr) continue;
      const language::Value* variable_default = definition.default_value ? &*definition.default_value : nullptr;
      if (AllowedVariableUsage(schema, variable_type, variable_default, usage.type, usage.default_value)) continue;
      // The definition's location comes first, then the usage's, which may lie inside a fragment.
      context_.ReportError("Variable \"$" + usage.node->text + "\" of type \"" + variable_type->ToString() +
                               "\" used in position expecting type \"" + usage.type->ToString() + "\".",
                           {definition.loc, usage.node->loc});
    }
  }

 private:
  ValidationContext& context_;
  std::unordered_map<std::string, const language::VariableDefinition*> definitions_;
};

}  // namespace

std::unique_ptr<Rule> VariablesInAllowedPositionRule(ValidationContext& context) {
  return std::make_unique<VariablesInAllowedPosition>(context);
}

}  // namespace graphql::validation
