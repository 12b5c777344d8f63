// Operation name uniqueness (GraphQL specification, section 5.2.1.1).
#include <unordered_map>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Remembers where each operation name first appeared and reports later uses against that place.
// Queries, mutations and subscriptions share the one map, so "query A" and "mutation A" clash.
class UniqueOperationNames : public Rule {
 public:
  explicit UniqueOperationNames(ValidationContext& context) : context_(context) {}

  void EnterOperation(const language::OperationDefinition& operation) override {
    SkipSubtree();
    // Anonymous operations have no name to compare.
    if (!operation.name) return;
    // The stored pointer refers to the name inside the document's own optional, so it stays valid
    // while the document does.
    auto [known, inserted] = known_.try_emplace(operation.name->value, &*operation.name);
    if (inserted) return;
    context_.ReportError("There can be only one operation named \"" + operation.name->value + "\".",
                         {known->second->loc, operation.name->loc});
  }
  void EnterFragmentDefinition(const language::FragmentDefinition&) override { SkipSubtree(); }

 private:
  ValidationContext& context_;
  std::unordered_map<std::string_view, const language::Name*> known_;
};

}  // namespace

std::unique_ptr<Rule> UniqueOperationNamesRule(ValidationContext& context) {
  return std::make_unique<UniqueOperationNames>(context);
}

}  // namespace graphql::validation
