// All variables used (GraphQL specification, section 5.8.4): every variable
// an operation defines is used by it or by a fragment it spreads.
#include <string>
#include <unordered_set>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Keeps the current operation's variable definitions and, on leaving it, reports those whose names
// are missing from its usages. The usages come from the context, which also follows fragment
// spreads, so the answer is known only per operation and not per fragment.
class NoUnusedVariables : public Rule {
 public:
  explicit NoUnusedVariables(ValidationContext& context) : context_(context) {}

  // Starting afresh keeps an earlier operation's definitions from being reported again under this
  // one.
  void EnterOperation(const language::OperationDefinition&) override { definitions_.clear(); }
  void EnterVariableDefinition(const language::VariableDefinition& definition) override {
    definitions_.push_back(&definition);
  }
  void LeaveOperation(const language::OperationDefinition& operation) override {
    std::unordered_set<std::string_view> used;
    for (const VariableUsage& usage : context_.RecursiveVariableUsages(operation)) used.insert(usage.node->text);
    // Errors follow definition order, and a name defined twice but unused is reported twice, since
    // the vector keeps duplicates.
    for (const auto* definition : definitions_) {
      const std::string& name = definition->variable.value;
      if (used.contains(name)) continue;
      context_.ReportError(operation.name ? "Variable \"$" + name + "\" is never used in operation \"" +
                                                operation.name->value + "\"."
                                          : "Variable \"$" + name + "\" is never used.",
                           {definition->loc});
    }
  }

 private:
  ValidationContext& context_;
  // Points at the definition nodes because the error needs their location as well as the name.
  std::vector<const language::VariableDefinition*> definitions_;
};

}  // namespace

std::unique_ptr<Rule> NoUnusedVariablesRule(ValidationContext& context) {
  return std::make_unique<NoUnusedVariables>(context);
}

}  // namespace graphql::validation
