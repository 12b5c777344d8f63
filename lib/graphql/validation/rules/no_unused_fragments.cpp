// Fragments must be used (GraphQL specification, section 5.5.1.4): every
// fragment is reached from some operation, directly or through other fragments.
#include <unordered_set>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Gathers the document's operations and fragments during the walk and compares them once it ends.
// Waiting matters because a fragment may stand before the operation that reaches it. The lists
// hold pointers to nodes, which must stay alive until the document is left.
class NoUnusedFragments : public Rule {
 public:
  explicit NoUnusedFragments(ValidationContext& context) : context_(context) {}

  void EnterOperation(const language::OperationDefinition& operation) override {
    operations_.push_back(&operation);
    SkipSubtree();
  }
  void EnterFragmentDefinition(const language::FragmentDefinition& fragment) override {
    fragments_.push_back(&fragment);
    SkipSubtree();
  }
  void LeaveDocument(const language::Document&) override {
    std::unordered_set<std::string_view> used;
    // The search starts from operations only: if one spreads A and A spreads B, both count as
    // used, while a fragment spread only by itself is reported.
    for (const auto* fragment : context_.RecursivelyReferencedFragments(operations_)) used.insert(fragment->name.value);
    for (const auto* fragment : fragments_) {
      // Matching is by name, so fragments sharing a used name all pass.
      if (used.contains(fragment->name.value)) continue;
      context_.ReportError("Fragment \"" + fragment->name.value + "\" is never used.", {fragment->loc});
    }
  }

 private:
  ValidationContext& context_;
  std::vector<const language::OperationDefinition*> operations_;
  std::vector<const language::FragmentDefinition*> fragments_;
};

}  // namespace

std::unique_ptr<Rule> NoUnusedFragmentsRule(ValidationContext& context) {
  return std::make_unique<NoUnusedFragments>(context);
}

}  // namespace graphql::validation
