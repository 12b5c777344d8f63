// Fragment spreads must not form cycles (GraphQL specification, section
// 5.5.2.2). A depth-first search over the spreads of each fragment, with an
// explicit stack so that long chains of fragments cannot exhaust the thread's
// stack; each fragment is searched from once.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

class NoFragmentCycles : public Rule {
 public:
  explicit NoFragmentCycles(ValidationContext& context) : context_(context) {}

  void EnterOperation(const language::OperationDefinition&) override { SkipSubtree(); }
  void EnterFragmentDefinition(const language::FragmentDefinition& fragment) override {
    SkipSubtree();
    DetectCycles(fragment);
  }

 private:
  struct Frame {
    std::string_view name;
    const std::vector<const language::FragmentSpread*>* spreads;
    size_t next = 0;
  };

  // Marks the fragment visited and, when it spreads others, starts its frame.
  void Start(const language::FragmentDefinition& fragment, std::vector<Frame>& stack) {
    if (!visited_.insert(fragment.name.value).second) return;
    const auto& spreads = context_.FragmentSpreads(fragment.selection_set);
    if (spreads.empty()) return;
    path_index_[fragment.name.value] = path_.size();
    stack.push_back(Frame{fragment.name.value, &spreads});
  }

  void DetectCycles(const language::FragmentDefinition& root) {
    std::vector<Frame> stack;
    Start(root, stack);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next > 0) path_.pop_back();  // the spread followed last in this frame
      if (frame.next == frame.spreads->size()) {
        path_index_.erase(frame.name);
        stack.pop_back();
        continue;
      }
      const language::FragmentSpread* spread = (*frame.spreads)[frame.next++];
      path_.push_back(spread);
      auto cycle = path_index_.find(spread->name.value);
      if (cycle != path_index_.end()) {
        ReportCycle(spread->name.value, cycle->second);
      } else if (const auto* fragment = context_.FindFragment(spread->name.value)) {
        Start(*fragment, stack);  // may invalidate `frame`
      }
    }
  }

  // A long cycle names its first spreads only, as many as an error keeps
  // locations: a chain of thousands must not make an error of megabytes.
  void ReportCycle(const std::string& name, size_t from) {
    std::string via;
    std::vector<language::Location> nodes;
    const size_t shown = std::min(path_.size() - from, context_.max_error_locations());
    for (size_t i = from; i < from + shown; ++i) {
      nodes.push_back(path_[i]->loc);
      if (i + 1 == path_.size()) continue;
      if (!via.empty()) via += ", ";
      via += "\"" + path_[i]->name.value + "\"";
    }
    if (from + shown < path_.size()) via += ", and " + std::to_string(path_.size() - from - 1 - shown) + " more";
    context_.ReportError(
        "Cannot spread fragment \"" + name + "\" within itself" + (via.empty() ? "." : " via " + via + "."), nodes);
  }

  ValidationContext& context_;
  std::unordered_set<std::string_view> visited_;
  std::vector<const language::FragmentSpread*> path_;
  std::unordered_map<std::string_view, size_t> path_index_;
};

}  // namespace

std::unique_ptr<Rule> NoFragmentCyclesRule(ValidationContext& context) {
  return std::make_unique<NoFragmentCycles>(context);
}

}  // namespace graphql::validation
