// Executable definitions (GraphQL specification, section 5.1.1): a document
// sent for execution holds only operations and fragments.
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Gives the name as it appears in the error message. A schema definition has no name, so it is the
// bare word schema, while types and directives are quoted: a type Dog gives The "Dog" definition
// is not executable.
std::string DefinitionName(const language::Definition& definition) {
  if (definition.AsSchema() != nullptr) return "schema";
  if (const auto* type = definition.AsType()) return "\"" + type->name.value + "\"";
  if (const auto* directive = definition.AsDirective()) return "\"" + directive->name.value + "\"";
  return "";
}

class ExecutableDefinitions : public Rule {
 public:
  explicit ExecutableDefinitions(ValidationContext& context) : context_(context) {}

  // Does the whole check from the top-level list, with one error for each offending definition, at
  // that definition's own location.
  void EnterDocument(const language::Document& document) override {
    for (const language::Definition& definition : document.definitions) {
      if (definition.IsExecutable()) continue;
      context_.ReportError("The " + DefinitionName(definition) + " definition is not executable.", {definition.loc()});
    }
    // The loop has already looked at each definition, so this rule needs no later hook.
    SkipSubtree();
  }

 private:
  // Held by reference, so the context must outlive the rule.
  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> ExecutableDefinitionsRule(ValidationContext& context) {
  return std::make_unique<ExecutableDefinitions>(context);
}

}  // namespace graphql::validation
