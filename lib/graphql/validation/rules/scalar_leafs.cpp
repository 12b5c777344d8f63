// Leaf field selections (GraphQL specification, section 5.3.3): fields of
// scalar and enum types have no selection set, all others must have one.
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Decides from the field's type whether a selection set is forbidden or needed, and reports at
// most one error for each field. It keeps no state between fields.
class ScalarLeafs : public Rule {
 public:
  explicit ScalarLeafs(ValidationContext& context) : context_(context) {}

  void EnterField(const language::Field& field) override {
    const Type* type = context_.type();
    // A field whose type could not be determined gives no ground for either error.
    if (type == nullptr) return;
    const std::string& name = field.name.value;
    // Named() strips list and non-null wrappers, so "[Int!]!" is judged as Int, while the messages
    // print the full type.
    if (type->Named()->IsLeaf()) {
      if (!field.selection_set) return;
      // The error points at the unwanted selection set; the other two point at the field.
      context_.ReportError("Field \"" + name + "\" must not have a selection since type \"" + type->ToString() +
                               "\" has no subfields.",
                           {field.selection_set->loc});
    } else if (!field.selection_set) {
      context_.ReportError("Field \"" + name + "\" of type \"" + type->ToString() +
                               "\" must have a selection of subfields. Did you mean \"" + name + " { ... }\"?",
                           {field.loc});
    } else if (field.selection_set->selections.empty()) {
      context_.ReportError(
          "Field \"" + name + "\" of type \"" + type->ToString() + "\" must have at least one field selected.",
          {field.loc});
    }
  }

 private:
  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> ScalarLeafsRule(ValidationContext& context) { return std::make_unique<ScalarLeafs>(context); }

}  // namespace graphql::validation
