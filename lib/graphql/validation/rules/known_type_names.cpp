// Known type names (GraphQL specification, sections 5.5.1.2 and 5.8.2): the
// types named by variable definitions and type conditions exist in the schema.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/error/did_you_mean.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Type-system definitions may name these without the schema defining them.
constexpr std::array<std::string_view, 13> kStandardTypeNames = {
    "String",  "Int",        "Float",   "Boolean",      "ID",          "__Schema",           "__Type",
    "__TypeKind", "__Field", "__InputValue", "__EnumValue", "__Directive", "__DirectiveLocation",
};

bool IsStandardTypeName(std::string_view name) {
  return std::find(kStandardTypeNames.begin(), kStandardTypeNames.end(), name) != kStandardTypeNames.end();
}

// Whether a name is known is decided by the schema, the types defined in the document and, inside
// type-system definitions, the standard names. The list in type_names_ plays no part in that
// decision; it only supplies candidates for the suggestions.
class KnownTypeNames : public Rule {
 public:
  explicit KnownTypeNames(ValidationContext& context) : context_(context) {
    for (const Type* type : context.schema().types()) type_names_.push_back(type->name());
    for (const language::Definition& definition : context.document().definitions) {
      // An extension does not define its type: extend type Dog alone leaves Dog unknown unless the
      // schema has it.
      if (const auto* type = definition.AsType(); type != nullptr && !type->extension) {
        // The insert succeeds only for the first definition of a name, so a type defined twice in
        // the document is added here once.
        if (defined_.insert(type->name.value).second) type_names_.push_back(type->name.value);
      }
    }
  }

  void EnterNamedType(const language::Name& name, bool in_type_system) override {
    if (context_.schema().FindType(name.value) != nullptr || defined_.contains(name.value)) return;
    // Applies to type-system definitions only. If the schema lacks Float, a field defined with
    // that type passes, but a variable of type Float is reported.
    if (in_type_system && IsStandardTypeName(name.value)) return;
    std::vector<std::string> options;
    // Standard names are suggested only where they would be accepted.
    if (in_type_system) options.assign(kStandardTypeNames.begin(), kStandardTypeNames.end());
    options.insert(options.end(), type_names_.begin(), type_names_.end());
    context_.ReportError("Unknown type \"" + name.value + "\"." + DidYouMean(SuggestionList(name.value, options)),
                         {name.loc});
  }

 private:
  ValidationContext& context_;
  std::unordered_set<std::string> defined_;
  std::vector<std::string> type_names_;
};

}  // namespace

std::unique_ptr<Rule> KnownTypeNamesRule(ValidationContext& context) {
  return std::make_unique<KnownTypeNames>(context);
}

}  // namespace graphql::validation
