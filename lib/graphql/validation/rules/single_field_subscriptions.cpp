// Single root field (GraphQL specification, section 5.2.3.1): a
// subscription selects exactly one root field, and not an introspection
// field. Fields are collected as execution would collect them, with no
// variables given: @skip and @include take effect only with literal
// arguments.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// The literal `if:` of a directive; unknown (variables) counts as absent.
std::optional<bool> LiteralIf(const std::vector<language::Directive>& directives, std::string_view name) {
  // Takes the first boolean literal found. A directive of this name whose "if" is a variable is
  // passed over and the search goes on.
  for (const language::Directive& directive : directives) {
    if (directive.name.value != name) continue;
    for (const language::Argument& argument : directive.arguments) {
      if (argument.name.value == "if" && argument.value.kind == language::ValueKind::kBoolean) {
        return argument.value.boolean;
      }
    }
  }
  return std::nullopt;
}

// Comparing an empty optional with true or false gives false, so "@include(if: $v)" does not
// exclude the selection, while "@include(if: false)" and "@skip(if: true)" do.
bool Excluded(const std::vector<language::Directive>& directives) {
  return LiteralIf(directives, "skip") == true || LiteralIf(directives, "include") == false;
}

// Flattens the root selection of a subscription into groups of fields that share a response key,
// then judges the groups: more than one group is an error, and so is a group that selects an
// introspection field. The whole check runs when the operation is entered, following fragments
// itself instead of waiting for the visitor to reach them.
class SingleFieldSubscriptions : public Rule {
 public:
  explicit SingleFieldSubscriptions(ValidationContext& context) : context_(context) {}

  void EnterOperation(const language::OperationDefinition& operation) override {
    if (operation.operation != language::OperationType::kSubscription) return;
    const Type* root = context_.schema().subscription_type();
    // Without a subscription type, no fragment condition could be matched against the root.
    if (root == nullptr) return;
    auto groups = CollectRootFields(root, operation.selection_set);
    const std::string prefix =
        operation.name ? "Subscription \"" + operation.name->value + "\"" : std::string("Anonymous Subscription");
    if (groups.size() > 1) {
      std::vector<language::Location> extra;
      // Starts at 1 so that the first group is not blamed. For "{ a b a }" the groups are [a, a]
      // and [b], and the one location reported is that of b.
      for (size_t i = 1; i < groups.size(); ++i) {
        for (const language::Field* field : groups[i]) extra.push_back(field->loc);
      }
      context_.ReportError(prefix + " must select only one top level field.", extra);
    }
    for (const auto& group : groups) {
      // Tests the field name, not the response key, so an alias such as "x: __typename" does not
      // hide it. front() is valid because each group receives a field as soon as it is created.
      // This error can come in addition to the one above.
      if (!group.front()->name.value.starts_with("__")) continue;
      std::vector<language::Location> nodes;
      for (const language::Field* field : group) nodes.push_back(field->loc);
      context_.ReportError(prefix + " must not select an introspection top level field.", nodes);
    }
  }

 private:
  // Whether a fragment with this type condition applies to the root type: it names the root
  // itself, or an interface or union that the root belongs to. An unknown type name does not
  // match.
  bool ConditionMatches(const Type* root, const std::string& condition) const {
    const Type* type = context_.schema().FindType(condition);
    if (type == root) return true;
    return type != nullptr && type->IsAbstract() && type->IsPossibleType(root);
  }

  // The root fields grouped by response key, in first-seen order. Walks with
  // an explicit stack so that deep chains of fragments cannot overflow it.
  std::vector<std::vector<const language::Field*>> CollectRootFields(const Type* root,
                                                                     const language::SelectionSet& set) {
    std::vector<std::vector<const language::Field*>> groups;
    // Maps a response key to its position in groups, because the unordered map alone would lose
    // first-seen order.
    std::unordered_map<std::string_view, size_t> index;
    // Each named fragment is entered at most once, which also ends cycles of spreads.
    std::unordered_set<std::string_view> visited_fragments;
    struct Frame {
      const language::SelectionSet* set;
      size_t next = 0;
    };
    std::vector<Frame> stack;
    auto push = [&](const language::SelectionSet& s) {
      // Every selection set, the operation's own included, is charged to the context by its number
      // of selections before it is walked.
      context_.SpendFragmentWork(s.selections.size());
      stack.push_back(Frame{&s});
    };
    push(set);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.set->selections.size()) {
        stack.pop_back();
        continue;
      }
      // Advances the frame before anything is pushed, since a push may reallocate the stack and
      // leave the frame reference dangling. The selection itself lives in the document and stays
      // valid.
      const language::Selection& selection = frame.set->selections[frame.next++];
      if (const auto* field = selection.AsField()) {
        if (Excluded(field->directives)) continue;
        // groups.size() is the index the new group will get; for a key already present the stored
        // index is kept and the new one ignored.
        auto [at, inserted] = index.try_emplace(field->ResponseKey(), groups.size());
        if (inserted) groups.emplace_back();
        groups[at->second].push_back(field);
      } else if (const auto* fragment = selection.AsInlineFragment()) {
        if (Excluded(fragment->directives)) continue;
        // An inline fragment without a type condition applies to the root as it stands.
        if (fragment->type_condition && !ConditionMatches(root, fragment->type_condition->value)) continue;
        push(fragment->selection_set);
      } else if (const auto* spread = selection.AsFragmentSpread()) {
        // Exclusion is tested before the name is recorded, so in "...F @skip(if: true) ...F" the
        // second spread is still followed.
        if (Excluded(spread->directives) || !visited_fragments.insert(spread->name.value).second) continue;
        const auto* definition = context_.FindFragment(spread->name.value);
        if (definition == nullptr || !ConditionMatches(root, definition->type_condition.value)) continue;
        push(definition->selection_set);
      }
    }
    return groups;
  }

  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> SingleFieldSubscriptionsRule(ValidationContext& context) {
  return std::make_unique<SingleFieldSubscriptions>(context);
}

}  // namespace graphql::validation
