// Fragment spread target defined (GraphQL specification, section 5.5.2.1).
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Looks up each spread on its own, so a missing fragment that is spread twice gives two errors.
// Each points at the fragment's name within the spread, not at the spread as a whole.
class KnownFragmentNames : public Rule {
 public:
  explicit KnownFragmentNames(ValidationContext& context) : context_(context) {}

  void EnterFragmentSpread(const language::FragmentSpread& spread) override {
    // Null means that no fragment of this name was found.
    if (context_.FindFragment(spread.name.value) == nullptr) {
      context_.ReportError("Unknown fragment \"" + spread.name.value + "\".", {spread.name.loc});
    }
  }

 private:
  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> KnownFragmentNamesRule(ValidationContext& context) {
  return std::make_unique<KnownFragmentNames>(context);
}

}  // namespace graphql::validation
