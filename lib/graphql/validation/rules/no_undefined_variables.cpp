// All variable uses defined (GraphQL specification, section 5.8.3): every
// variable used by an operation, also inside the fragments it spreads, is
// defined by that operation.
#include <string>
#include <unordered_set>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Collects the variable names an operation defines, then checks the operation's usages against
// them when the walk leaves it. The check waits until then because the set is complete only after
// the definitions have been entered.
class NoUndefinedVariables : public Rule {
 public:
  explicit NoUndefinedVariables(ValidationContext& context) : context_(context) {}

  // Without this reset, a variable defined by one operation would hide its absence in the next.
  void EnterOperation(const language::OperationDefinition&) override { defined_.clear(); }
  void EnterVariableDefinition(const language::VariableDefinition& definition) override {
    defined_.insert(definition.variable.value);
  }
  void LeaveOperation(const language::OperationDefinition& operation) override {
    // Usages are not deduplicated here, so each listed usage without a definition gets its own
    // error, located at both the usage and the operation.
    for (const VariableUsage& usage : context_.RecursiveVariableUsages(operation)) {
      const std::string& name = usage.node->text;
      if (defined_.contains(name)) continue;
      context_.ReportError(operation.name ? "Variable \"$" + name + "\" is not defined by operation \"" +
                                                operation.name->value + "\"."
                                          : "Variable \"$" + name + "\" is not defined.",
                           {usage.node->loc, operation.loc});
    }
  }

 private:
  ValidationContext& context_;
  std::unordered_set<std::string> defined_;
};

}  // namespace

std::unique_ptr<Rule> NoUndefinedVariablesRule(ValidationContext& context) {
  return std::make_unique<NoUndefinedVariables>(context);
}

}  // namespace graphql::validation
