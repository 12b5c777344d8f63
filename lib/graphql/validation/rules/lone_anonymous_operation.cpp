// Lone anonymous operation (GraphQL specification, section 5.2.2.1): an
// operation without a name must be the only operation of its document.
#include <algorithm>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

class LoneAnonymousOperation : public Rule {
 public:
  explicit LoneAnonymousOperation(ValidationContext& context) : context_(context) {}

  void EnterDocument(const language::Document& document) override {
    operation_count_ = std::count_if(document.definitions.begin(), document.definitions.end(),
                                     [](const language::Definition& d) { return d.AsOperation() != nullptr; });
  }
  void EnterOperation(const language::OperationDefinition& operation) override {
    if (!operation.name && operation_count_ > 1) {
      context_.ReportError("This anonymous operation must be the only defined operation.", {operation.loc});
    }
  }

 private:
  ValidationContext& context_;
  long operation_count_ = 0;
};

}  // namespace

std::unique_ptr<Rule> LoneAnonymousOperationRule(ValidationContext& context) {
  return std::make_unique<LoneAnonymousOperation>(context);
}

}  // namespace graphql::validation
