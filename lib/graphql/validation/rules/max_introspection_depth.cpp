// Bounds the nesting of introspection lists (fields, interfaces, possible
// types, input fields) below __schema and __type to fewer than three levels,
// as graphql-js does by default: deeper introspection queries can make
// answers grow exponentially. Follows fragments, remembering which it has
// checked at which depth so that cycles and repeats end.
#include <unordered_map>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

constexpr int kMaxListsDepth = 3;
// Nested selections followed inside one check (fragments included) before
// it gives up and counts the query as too deep; bounds the recursion.
constexpr int kMaxNesting = 1000;

bool IsIntrospectionList(const std::string& name) {
  return name == "fields" || name == "interfaces" || name == "possibleTypes" || name == "inputFields";
}

class MaxIntrospectionDepth : public Rule {
 public:
  explicit MaxIntrospectionDepth(ValidationContext& context) : context_(context) {}

  void EnterField(const language::Field& field) override {
    if (field.name.value != "__schema" && field.name.value != "__type") return;
    std::unordered_map<std::string_view, int> visited;
    if (!ExceedsInSelection(field, visited, 0, 0)) return;
    context_.ReportError("Maximum introspection depth exceeded", {field.loc});
    SkipSubtree();
  }

 private:
  bool ExceedsInSelections(const language::SelectionSet& set, std::unordered_map<std::string_view, int>& visited,
                           int depth, int nesting) {
    if (++nesting > kMaxNesting) return true;
    for (const language::Selection& selection : set.selections) {
      if (const auto* field = selection.AsField()) {
        if (ExceedsInSelection(*field, visited, depth, nesting)) return true;
      } else if (const auto* fragment = selection.AsInlineFragment()) {
        if (ExceedsInSelections(fragment->selection_set, visited, depth, nesting)) return true;
      } else if (const auto* spread = selection.AsFragmentSpread()) {
        if (ExceedsInSpread(*spread, visited, depth, nesting)) return true;
      }
    }
    return false;
  }

  bool ExceedsInSelection(const language::Field& field, std::unordered_map<std::string_view, int>& visited, int depth,
                          int nesting) {
    if (IsIntrospectionList(field.name.value) && ++depth >= kMaxListsDepth) return true;
    return field.selection_set && ExceedsInSelections(*field.selection_set, visited, depth, nesting);
  }

  bool ExceedsInSpread(const language::FragmentSpread& spread, std::unordered_map<std::string_view, int>& visited,
                       int depth, int nesting) {
    const std::string& name = spread.name.value;
    if (auto exceeded = exceeded_.find(name); exceeded != exceeded_.end() && exceeded->second <= depth) return true;
    if (auto seen = visited.find(name); seen != visited.end() && seen->second >= depth) return false;
    if (auto checked = checked_.find(name); checked != checked_.end() && checked->second >= depth) return false;
    const language::FragmentDefinition* fragment = context_.FindFragment(name);
    if (fragment == nullptr) return false;
    visited[name] = depth;
    if (ExceedsInSelections(fragment->selection_set, visited, depth, nesting)) {
      exceeded_[name] = depth;
      return true;
    }
    checked_[name] = depth;
    return false;
  }

  ValidationContext& context_;
  // For each fragment, the smallest entry depth at which a check stayed
  // within the limit, and at which one exceeded it.
  std::unordered_map<std::string_view, int> checked_;
  std::unordered_map<std::string_view, int> exceeded_;
};

}  // namespace

std::unique_ptr<Rule> MaxIntrospectionDepthRule(ValidationContext& context) {
  return std::make_unique<MaxIntrospectionDepth>(context);
}

}  // namespace graphql::validation
