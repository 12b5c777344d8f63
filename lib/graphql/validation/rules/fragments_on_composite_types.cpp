// Fragments on composite types (GraphQL specification, section 5.5.1.3): a
// type condition names an object, interface or union type.
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Two hooks share the test in IsNonComposite and differ only in their message: a fragment
// definition can be named in it, an inline fragment cannot. Both errors point at the type
// condition, not at the fragment as a whole.
class FragmentsOnCompositeTypes : public Rule {
 public:
  explicit FragmentsOnCompositeTypes(ValidationContext& context) : context_(context) {}

  void EnterInlineFragment(const language::InlineFragment& fragment) override {
    // An inline fragment may leave out its type condition; that must be tested first, since the
    // second test dereferences it.
    if (!fragment.type_condition || !IsNonComposite(*fragment.type_condition)) return;
    context_.ReportError(
        "Fragment cannot condition on non composite type \"" + fragment.type_condition->value + "\".",
        {fragment.type_condition->loc});
  }
  void EnterFragmentDefinition(const language::FragmentDefinition& fragment) override {
    if (!IsNonComposite(fragment.type_condition)) return;
    context_.ReportError("Fragment \"" + fragment.name.value + "\" cannot condition on non composite type \"" +
                             fragment.type_condition.value + "\".",
                         {fragment.type_condition.loc});
  }

 private:
  // Unknown types are KnownTypeNames' to report.
  bool IsNonComposite(const language::Name& condition) const {
    const Type* type = context_.schema().FindType(condition.value);
    // A scalar is found and not composite, giving true. A misspelt name finds null and gives
    // false, so it adds no second error here.
    return type != nullptr && !type->IsComposite();
  }

  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> FragmentsOnCompositeTypesRule(ValidationContext& context) {
  return std::make_unique<FragmentsOnCompositeTypes>(context);
}

}  // namespace graphql::validation
