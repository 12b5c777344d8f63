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

// Sorts as JavaScript engines sort short arrays (V8's TimSort: the first
// run, reversed when descending, then binary insertion). The comparison of
// suggested types is not transitive, so only this exact procedure gives
// graphql-js's order.
template <class T, class Compare>
void JsSort(std::vector<T>& items, Compare compare) {
  const size_t n = items.size();
  if (n < 2) return;
  size_t run = 2;
  const bool descending = compare(items[1], items[0]) < 0;
  for (; run < n; ++run) {
    int order = compare(items[run], items[run - 1]);
    if (descending ? order >= 0 : order < 0) break;
  }
  if (descending) std::reverse(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(run));
  for (size_t start = run; start < n; ++start) {
    T pivot = items[start];
    size_t left = 0;
    size_t right = start;
    while (left < right) {
      size_t middle = left + (right - left) / 2;
      if (compare(pivot, items[middle]) < 0) {
        right = middle;
      } else {
        left = middle + 1;
      }
    }
    std::move_backward(items.begin() + static_cast<std::ptrdiff_t>(left),
                       items.begin() + static_cast<std::ptrdiff_t>(start),
                       items.begin() + static_cast<std::ptrdiff_t>(start) + 1);
    items[left] = pivot;
  }
}

// The types that do define the field, for a field asked of an abstract type:
// its possible object types and their interfaces, most often named first,
// then interfaces before the types that implement them, then by name.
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
  JsSort(suggested, [&](const Type* a, const Type* b) {
    if (usage[a] != usage[b]) return usage[b] - usage[a];
    if (a->kind() == TypeKind::kInterface && schema.IsTypeSubTypeOf(b, a)) return -1;
    if (b->kind() == TypeKind::kInterface && schema.IsTypeSubTypeOf(a, b)) return 1;
    return NaturalCompare(a->name(), b->name());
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
