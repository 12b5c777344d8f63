/*
 * Collects the errors of one validation and answers the rules' questions about fragments and
 * variables. Spread lists and variable usages are computed on first request and cached by node
 * address, so the document must stay in place and unchanged throughout. Usages of an operation are
 * built from its own and those of the fragments found by following spreads. That work is charged
 * to one budget shared by all rules. When the budget or an error limit is passed, a closing error
 * is added and ValidationAborted unwinds the walk.
 */
#include "graphql/validation/validation_context.h"

#include <algorithm>
#include <unordered_set>

#include "graphql/validation/walker.h"

namespace graphql::validation {
namespace {

constexpr std::string_view kTooManyErrors = "Too many validation errors, error limit reached. Validation aborted.";
constexpr std::string_view kAborted = "Validation aborted.";

// Converts at most max locations, so a long list of duplicates costs no more than the part that is
// kept.
std::vector<SourceLocation> Locations(const auto& nodes, size_t max) {
  std::vector<SourceLocation> out;
  out.reserve(std::min(nodes.size(), max));
  for (const language::Location& loc : nodes) {
    if (out.size() == max) break;
    out.push_back(loc.ToSourceLocation());
  }
  return out;
}

// Collects the variables of one definition with the types of their
// positions; variable definitions themselves are not usages.
class VariableUsageCollector : public Rule {
 public:
  VariableUsageCollector(const TypeInfo& type_info, std::vector<VariableUsage>& usages)
      : type_info_(type_info), usages_(usages) {}

  void EnterVariableDefinition(const language::VariableDefinition&) override { SkipSubtree(); }
  void EnterValue(const language::Value& value) override {
    if (value.kind != language::ValueKind::kVariable) return;
    // Type and default must be copied now, since the TypeInfo moves on as soon as the walk leaves
    // this value.
    usages_.push_back(VariableUsage{&value, type_info_.input_type(), type_info_.default_value(),
                                    type_info_.parent_input_type()});
  }

 private:
  const TypeInfo& type_info_;
  std::vector<VariableUsage>& usages_;
};

template <class Definition>
std::vector<VariableUsage> CollectVariableUsages(const Schema& schema, WrapperTypes& wrappers,
                                                const Definition& definition) {
  std::vector<VariableUsage> usages;
  // Uses a TypeInfo of its own because usages may be requested in the middle of the main walk,
  // whose stacks must not move. The wrappers are the context's, so the types stored in the usages
  // outlive this local object.
  TypeInfo type_info(schema, wrappers);
  VariableUsageCollector collector(type_info, usages);
  Rule* rules[] = {&collector};
  Walker(type_info, rules).Walk(definition);
  return usages;
}

}  // namespace

ValidationContext::ValidationContext(const Schema& schema, const language::Document& document,
                                     const ValidateOptions& options)
    : schema_(schema), document_(document), type_info_(schema, wrappers_), options_(options) {
  for (const language::Definition& definition : document.definitions) {
    // Indexed before any rule runs, so a spread can be resolved wherever its fragment stands in
    // the document. The keys are views of the names in the document.
    if (const auto* fragment = definition.AsFragment()) fragments_[fragment->name.value] = fragment;
  }
}

void ValidationContext::ReportError(GraphQLError error) {
  // Trimmed before the size is measured, so dropped locations do not count against the byte limit.
  if (error.locations.size() > options_.max_error_locations) error.locations.resize(options_.max_error_locations);
  size_t bytes = ErrorBytes(error);
  // An error is added only if it fits, so error_bytes_ never exceeds the maximum and the unsigned
  // subtraction cannot wrap. With a limit of 65536 and 65000 bytes used, an error of 536 bytes
  // still fits and one of 537 ends the validation.
  if (errors_.size() >= options_.max_errors || bytes > options_.max_error_bytes - error_bytes_) {
    // Appended directly, past both limits: with max_errors at 100 the list can hold 101 entries,
    // the last being this one.
    errors_.emplace_back(std::string(kTooManyErrors)).limit = true;
    throw ValidationAborted{};
  }
  error_bytes_ += bytes;
  errors_.push_back(std::move(error));
}

void ValidationContext::ReportError(std::string message, std::initializer_list<language::Location> nodes) {
  ReportError(GraphQLError(std::move(message), Locations(nodes, options_.max_error_locations)));
}

void ValidationContext::ReportError(std::string message, const std::vector<language::Location>& nodes) {
  ReportError(GraphQLError(std::move(message), Locations(nodes, options_.max_error_locations)));
}

void ValidationContext::Abort() {
  errors_.emplace_back(std::string(kAborted));
  throw ValidationAborted{};
}

void ValidationContext::SpendFragmentWork(size_t cost) {
  remaining_fragment_work_ -= static_cast<int64_t>(cost);
  // Spending the budget down to exactly zero is allowed; the next unit of cost aborts.
  if (remaining_fragment_work_ < 0) Abort();
}

const language::FragmentDefinition* ValidationContext::FindFragment(std::string_view name) const {
  auto found = fragments_.find(name);
  return found == fragments_.end() ? nullptr : found->second;
}

// Depth first with an explicit stack (last pushed set first), as graphql-js
// does, so that errors that list spreads come in the same order.
const std::vector<const language::FragmentSpread*>& ValidationContext::FragmentSpreads(
    const language::SelectionSet& set) {
  // The returned reference stays valid while later calls add entries, because unordered_map does
  // not move its elements on rehash.
  auto [entry, inserted] = spreads_.try_emplace(&set);
  if (!inserted) return entry->second;
  std::vector<const language::FragmentSpread*>& spreads = entry->second;
  std::vector<const language::SelectionSet*> to_visit{&set};
  // For { a { ...X } ...Y b { ...Z } } the result is Y, Z, X: the outer set is finished first,
  // then b's set, pushed last, then a's. Repeated spreads of one fragment are all kept.
  while (!to_visit.empty()) {
    const language::SelectionSet* current = to_visit.back();
    to_visit.pop_back();
    for (const language::Selection& selection : current->selections) {
      if (const auto* spread = selection.AsFragmentSpread()) {
        spreads.push_back(spread);
      } else if (const auto* field = selection.AsField()) {
        if (field->selection_set) to_visit.push_back(&*field->selection_set);
      } else if (const auto* inline_fragment = selection.AsInlineFragment()) {
        to_visit.push_back(&inline_fragment->selection_set);
      }
    }
  }
  return spreads;
}

std::vector<const language::FragmentDefinition*> ValidationContext::RecursivelyReferencedFragments(
    const std::vector<const language::OperationDefinition*>& operations) {
  std::vector<std::string_view> names;
  // Names are marked when queued, not when visited, which removes duplicates and also makes
  // fragment cycles end.
  std::unordered_set<std::string_view> seen;
  for (const auto* operation : operations) {
    for (const auto* spread : FragmentSpreads(operation->selection_set)) {
      if (seen.insert(spread->name.value).second) names.push_back(spread->name.value);
    }
  }
  SpendFragmentWork(names.size());
  std::vector<const language::FragmentDefinition*> fragments;
  // `names` grows while it is walked: every fragment reached joins the end once.
  for (size_t i = 0; i < names.size(); ++i) {
    const language::FragmentDefinition* fragment = FindFragment(names[i]);
    // A spread of an undefined fragment contributes nothing and is not an error here.
    if (fragment == nullptr) continue;
    fragments.push_back(fragment);
    const auto& spreads = FragmentSpreads(fragment->selection_set);
    // Charges every spread, including repeated ones and lists that come from the cache, because
    // each is looped over again. If an operation spreads A and B, and A spreads B and C, the start
    // costs 2 and visiting A costs 2 more, though only C is new.
    SpendFragmentWork(spreads.size());
    for (const auto* spread : spreads) {
      if (seen.insert(spread->name.value).second) names.push_back(spread->name.value);
    }
  }
  return fragments;
}

const std::vector<VariableUsage>& ValidationContext::VariableUsages(const language::OperationDefinition& operation) {
  auto [entry, inserted] = variable_usages_.try_emplace(&operation);
  // Operations and fragments share this map, as their node addresses differ. An empty result is
  // cached as well, so a definition without variables is walked once.
  if (inserted) entry->second = CollectVariableUsages(schema_, wrappers_, operation);
  return entry->second;
}

const std::vector<VariableUsage>& ValidationContext::VariableUsages(const language::FragmentDefinition& fragment) {
  auto [entry, inserted] = variable_usages_.try_emplace(&fragment);
  if (inserted) entry->second = CollectVariableUsages(schema_, wrappers_, fragment);
  return entry->second;
}

const std::vector<VariableUsage>& ValidationContext::RecursiveVariableUsages(
    const language::OperationDefinition& operation) {
  // Looks up without inserting, because the budget may run out below and an abort must not leave
  // an unfinished entry.
  if (auto found = recursive_variable_usages_.find(&operation); found != recursive_variable_usages_.end()) {
    return found->second;
  }
  // A copy, since fragment usages are appended to it while the cached list must keep the
  // operation's own usages only.
  std::vector<VariableUsage> usages = VariableUsages(operation);
  const auto fragments = RecursivelyReferencedFragments({&operation});
  SpendFragmentWork(fragments.size());
  for (const auto* fragment : fragments) {
    const auto& local = VariableUsages(*fragment);
    // Charged before copying, so the combined list cannot grow beyond what the budget pays for.
    // Fragments shared by many operations are charged again for each of them.
    SpendFragmentWork(local.size());
    usages.insert(usages.end(), local.begin(), local.end());
  }
  // The operation's own usages come first, then those of each fragment in the order it was
  // reached.
  return recursive_variable_usages_[&operation] = std::move(usages);
}

}  // namespace graphql::validation
