// Field selections (GraphQL specification, section 5.3.1): every selected
// field is defined on the parent type, or is the meta field __typename.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/error/did_you_mean.h"
#include "graphql/validation/natural_compare.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// The types that do define the field, for a field asked of an abstract type:
// its possible object types and their interfaces, most often named first,
// then interfaces before the types that implement them.
std::vector<std::string> SuggestedTypeNames(const Schema& schema, const Type* type, const std::string& field_name) {
  if (!type->IsAbstract()) return {};
  std::vector<const Type*> suggested;
  std::unordered_map<const Type*, int> usage;
  auto add = [&](const Type* t) {
    if (usage[t]++ == 0) suggested.push_back(t);
  };
  for (const Type* possible : type->possible_types()) {
    if (possible->FindField(field_name) == nullptr) continue;
    add(possible);
    for (const Type* interface : possible->interfaces()) {
      if (interface->FindField(field_name) != nullptr) add(interface);
    }
  }
  std::stable_sort(suggested.begin(), suggested.end(), [&](const Type* a, const Type* b) {
    if (usage[a] != usage[b]) return usage[a] > usage[b];
    if (a->kind() == TypeKind::kInterface && schema.IsTypeSubTypeOf(b, a)) return true;
    if (b->kind() == TypeKind::kInterface && schema.IsTypeSubTypeOf(a, b)) return false;
    return NaturalCompare(a->name(), b->name()) < 0;
  });
  std::vector<std::string> names;
  for (const Type* t : suggested) names.push_back(t->name());
  return names;
}

// Fields of the parent type with names close to the unknown one.
std::vector<std::string> SuggestedFieldNames(const Type* type, const std::string& field_name) {
  if (type->kind() != TypeKind::kObject && type->kind() != TypeKind::kInterface) return {};
  std::vector<std::string> names;
  for (const FieldDef& field : type->fields()) names.push_back(field.name);
  return SuggestionList(field_name, names);
}

class FieldsOnCorrectType : public Rule {
 public:
  explicit FieldsOnCorrectType(ValidationContext& context) : context_(context) {}

  void EnterField(const language::Field& field) override {
    const Type* type = context_.parent_type();
    if (type == nullptr || context_.field_def() != nullptr) return;
    const std::string& name = field.name.value;
    std::string suggestion =
        DidYouMean(SuggestedTypeNames(context_.schema(), type, name), "to use an inline fragment on");
    if (suggestion.empty()) suggestion = DidYouMean(SuggestedFieldNames(type, name));
    context_.ReportError("Cannot query field \"" + name + "\" on type \"" + type->name() + "\"." + suggestion,
                         {field.loc});
  }

 private:
  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> FieldsOnCorrectTypeRule(ValidationContext& context) {
  return std::make_unique<FieldsOnCorrectType>(context);
}

}  // namespace graphql::validation
