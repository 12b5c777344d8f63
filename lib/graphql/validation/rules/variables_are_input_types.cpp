// Variables are input types (GraphQL specification, section 5.8.2).
#include "graphql/language/printer.h"
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Reports variables whose declared type resolves to one that cannot be an input, judging each
// definition alone as it is entered.
class VariablesAreInputTypes : public Rule {
 public:
  explicit VariablesAreInputTypes(ValidationContext& context) : context_(context) {}

  void EnterVariableDefinition(const language::VariableDefinition& definition) override {
    const Type* type = context_.TypeFromAST(definition.type);
    // Null means no type was found to judge, so nothing is reported here.
    if (type == nullptr || type->IsInputType()) return;
    // Printed from the syntax tree, so wrappers stay: with an object type Dog, "$d: [Dog!]" is
    // reported as "[Dog!]", located at the type, not the variable.
    context_.ReportError("Variable \"$" + definition.variable.value + "\" cannot be non-input type \"" +
                             language::Print(definition.type) + "\".",
                         {definition.type.loc});
  }

 private:
  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> VariablesAreInputTypesRule(ValidationContext& context) {
  return std::make_unique<VariablesAreInputTypes>(context);
}

}  // namespace graphql::validation
