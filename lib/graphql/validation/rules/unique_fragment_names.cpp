// Fragment name uniqueness (GraphQL specification, section 5.5.1.1).
#include <unordered_map>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Remembers the first definition of each fragment name and reports every later one against it, so
// three definitions of F give two errors, both pointing back to the first. The map holds views and
// pointers into the document, which must outlive the rule.
class UniqueFragmentNames : public Rule {
 public:
  explicit UniqueFragmentNames(ValidationContext& context) : context_(context) {}

  void EnterOperation(const language::OperationDefinition&) override { SkipSubtree(); }
  void EnterFragmentDefinition(const language::FragmentDefinition& fragment) override {
    // The name sits on the definition itself, so nothing below needs a visit. This comes before
    // the early return so that it applies to first definitions as well.
    SkipSubtree();
    auto [known, inserted] = known_.try_emplace(fragment.name.value, &fragment.name);
    if (inserted) return;
    context_.ReportError("There can be only one fragment named \"" + fragment.name.value + "\".",
                         {known->second->loc, fragment.name.loc});
  }

 private:
  ValidationContext& context_;
  std::unordered_map<std::string_view, const language::Name*> known_;
};

}  // namespace

std::unique_ptr<Rule> UniqueFragmentNamesRule(ValidationContext& context) {
  return std::make_unique<UniqueFragmentNames>(context);
}

}  // namespace graphql::validation
