// Fragment spread is possible (GraphQL specification, section 5.5.2.3): the
// fragment's type and the parent type have at least one object type in common.
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Tests each place a fragment is applied by asking the schema whether the fragment's type overlaps
// the type it is applied in. Inline fragments take both types from the context; named spreads look
// theirs up through the fragment definition. A type that is missing or not composite ends the
// check silently, since overlap means nothing for it.
class PossibleFragmentSpreads : public Rule {
 public:
  explicit PossibleFragmentSpreads(ValidationContext& context) : context_(context) {}

  void EnterInlineFragment(const language::InlineFragment& fragment) override {
    const Type* fragment_type = context_.type();
    const Type* parent_type = context_.parent_type();
    // The null tests must stay ahead of IsComposite() and DoTypesOverlap(), which use the
    // pointers. For example, "... on Dog" where the parent is the object type Cat shares no object
    // type and is reported.
    if (fragment_type == nullptr || !fragment_type->IsComposite() || parent_type == nullptr ||
        context_.schema().DoTypesOverlap(fragment_type, parent_type)) {
      return;
    }
    context_.ReportError("Fragment cannot be spread here as objects of type \"" + parent_type->ToString() +
                             "\" can never be of type \"" + fragment_type->ToString() + "\".",
                         {fragment.loc});
  }

  void EnterFragmentSpread(const language::FragmentSpread& spread) override {
    const Type* fragment_type = FragmentType(spread.name.value);
    const Type* parent_type = context_.parent_type();
    if (fragment_type == nullptr || parent_type == nullptr ||
        context_.schema().DoTypesOverlap(fragment_type, parent_type)) {
      return;
    }
    // The error points at the spread, not the definition, because the same fragment may fit where
    // it is spread elsewhere.
    context_.ReportError("Fragment \"" + spread.name.value + "\" cannot be spread here as objects of type \"" +
                             parent_type->ToString() + "\" can never be of type \"" + fragment_type->ToString() +
                             "\".",
                         {spread.loc});
  }

 private:
  // Returns null for an undefined fragment, an unknown type condition or a non-composite one, so
  // the caller needs a single null test.
  const Type* FragmentType(std::string_view name) const {
    const language::FragmentDefinition* fragment = context_.FindFragment(name);
    if (fragment == nullptr) return nullptr;
    const Type* type = context_.schema().FindType(fragment->type_condition.value);
    return type != nullptr && type->IsComposite() ? type : nullptr;
  }

  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> PossibleFragmentSpreadsRule(ValidationContext& context) {
  return std::make_unique<PossibleFragmentSpreads>(context);
}

}  // namespace graphql::validation
