// Field selection merging (GraphQL specification, section 5.3.2): fields
// with the same response key, wherever they come from (fragments included),
// can be merged: same field name and arguments unless their parents are
// different object types, and shapes of results that agree.
//
// After graphql-js: the fields of each selection set are collected once per
// parent type, comparisons of fragment pairs and of a field set with a
// fragment are memoised (so that documents that spread many fragments many
// times stay polynomial), and a complexity budget ends pathological
// documents with "Validation aborted.".
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

constexpr size_t kMaxConflictDetailLength = 1000;
constexpr size_t kMaxConflictNodes = 20;
// The subfield conflicts one message can show: each adds at least 30 bytes
// to a reason cut at kMaxConflictDetailLength.
constexpr size_t kMaxSubfieldConflicts = kMaxConflictDetailLength / 30 + 1;
constexpr int64_t kComplexityBudget = 500000;
// Nested comparisons followed before giving up; bounds the depth of recursion
// through chains of fragments.
constexpr int kMaxComparisonDepth = 1000;

struct FieldInfo;

// Why two fields cannot be merged, before their types and subfields count.
enum class Mismatch : uint8_t { kNone, kDifferentFields, kDifferingArguments };

// One occurrence of a field in a collected selection set.
struct FieldDetail {
  const Type* parent_type = nullptr;  // may be null or non-composite in invalid documents
  const language::Field* node = nullptr;
  const FieldDef* definition = nullptr;
  bool is_simple_leaf = false;
  std::unique_ptr<FieldInfo> info;  // made when first compared
};

struct ArgumentInfo {
  const std::vector<language::Argument>* nodes = nullptr;
  std::unordered_map<std::string_view, const language::Value*> values;
};

struct FieldInfo {
  // Earlier comparisons with other fields (the message is made when reported).
  std::unordered_map<const FieldInfo*, Mismatch> comparisons;
  const Type* named_type = nullptr;
  std::optional<ArgumentInfo> arguments;
  std::optional<std::string> type_string;
};

struct ResponseGroup {
  std::string_view response_name;
  std::vector<FieldDetail*> fields;
};

struct Overlap {
  std::string_view response_name;
  const std::vector<FieldDetail*>* fields1;
  const std::vector<FieldDetail*>* fields2;
};

// The fields of a selection set grouped by response key (inline fragments
// flattened in), and the names of the fragments it spreads.
struct CollectedFields {
  std::deque<FieldDetail> details;
  std::vector<ResponseGroup> groups;
  std::unordered_map<std::string_view, size_t> group_index;
  std::vector<std::string_view> fragment_names;
  // Fragments compared with these fields so far, and whether that comparison
  // assumed mutually exclusive parents.
  std::unordered_map<std::string_view, bool> compared_fragments;
  std::unordered_map<const CollectedFields*, std::vector<Overlap>> overlaps;

  const std::vector<FieldDetail*>* Find(std::string_view response_name) const {
    auto found = group_index.find(response_name);
    return found == group_index.end() ? nullptr : &groups[found->second].fields;
  }
};

struct Conflict {
  std::string response_name;
  std::string reason;
  std::vector<const language::Field*> fields1;
  std::vector<const language::Field*> fields2;
};

// Conflicts found so far, up to as many as can still be used (the errors
// validation may still report, or the subfield conflicts one message shows):
// collecting stops there, so 700 fields under one response name do not hold
// a quarter of a million conflicts.
struct ConflictList {
  std::vector<Conflict> items;
  size_t limit = 0;
  bool full() const { return items.size() >= limit; }
};

std::string MaybeAbbreviate(const std::string& text) {
  return text.size() > kMaxConflictDetailLength ? text.substr(0, kMaxConflictDetailLength) + "..." : text;
}

// A key equal for two values exactly when graphql-js deems them the same
// argument: same kinds and texts, block strings apart from plain ones, input
// object fields in any order.
void AppendValueKey(const language::Value& value, std::string& out) {
  auto text = [&out](const std::string& s) {
    out += std::to_string(s.size());
    out += ':';
    out += s;
  };
  out += static_cast<char>('A' + static_cast<int>(value.kind));
  switch (value.kind) {
    case language::ValueKind::kList:
      out += '[';
      for (const auto& item : value.list) AppendValueKey(item, out);
      out += ']';
      return;
    case language::ValueKind::kObject: {
      std::vector<const language::ObjectField*> fields;
      for (const auto& field : value.fields) fields.push_back(&field);
      std::stable_sort(fields.begin(), fields.end(),
                       [](const auto* a, const auto* b) { return a->name.value < b->name.value; });
      out += '{';
      for (const auto* field : fields) {
        text(field->name.value);
        AppendValueKey(field->value, out);
      }
      out += '}';
      return;
    }
    case language::ValueKind::kBoolean:
      out += value.boolean ? 't' : 'f';
      return;
    case language::ValueKind::kNull:
      return;
    case language::ValueKind::kString:
      out += value.block ? 'b' : 'q';
      text(value.text);
      return;
    default:
      text(value.text);
      return;
  }
}

class OverlappingFieldsCanBeMerged : public Rule {
 public:
  explicit OverlappingFieldsCanBeMerged(ValidationContext& context) : context_(context) {}

  void EnterSelectionSet(const language::SelectionSet& set, bool of_inline_fragment) override {
    // An inline fragment's fields are compared as part of the enclosing set.
    if (of_inline_fragment) return;
    if (set.selections.size() <= 1 && (set.selections.empty() || set.selections[0].AsInlineFragment() == nullptr)) {
      return;
    }
    for (const Conflict& conflict : FindConflictsWithinSelectionSet(context_.parent_type(), set).items) {
      std::vector<language::Location> nodes;
      for (const auto* field : conflict.fields1) nodes.push_back(field->loc);
      for (const auto* field : conflict.fields2) nodes.push_back(field->loc);
      context_.ReportError("Fields \"" + MaybeAbbreviate(conflict.response_name) + "\" conflict because " +
                               conflict.reason +
                               ". Use different aliases on the fields to fetch both if this was intentional.",
                           nodes);
    }
  }

 private:
  // Counts recursion depth for the lifetime of one nested comparison.
  class DepthGuard {
   public:
    explicit DepthGuard(OverlappingFieldsCanBeMerged& rule) : rule_(rule) {
      if (++rule_.depth_ > kMaxComparisonDepth) rule_.context_.Abort();
    }
    ~DepthGuard() { --rule_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    OverlappingFieldsCanBeMerged& rule_;
  };

  void Spend(int64_t cost) {
    remaining_budget_ -= cost;
    if (remaining_budget_ < 0) context_.Abort();
  }

  ConflictList FindConflictsWithinSelectionSet(const Type* parent_type, const language::SelectionSet& set) {
    // One more than the errors left ends the validation; more are never seen.
    ConflictList conflicts{{}, context_.errors_left() + 1};
    CollectedFields& collected = Collect(parent_type, set);
    // (A) Conflicts among the fields of this set itself.
    CollectConflictsWithin(conflicts, collected);
    const auto& names = collected.fragment_names;
    if (names.empty() || (collected.groups.empty() && names.size() < 2)) return conflicts;
    for (size_t i = 0; i < names.size(); ++i) {
      // (B) Between these fields and each fragment spread here.
      if (conflicts.full()) break;
      CollectConflictsBetweenFieldsAndFragment(conflicts, false, collected, names[i]);
      // (C) Between each pair of fragments spread here.
      for (size_t j = i + 1; j < names.size(); ++j) {
        CollectConflictsBetweenFragments(conflicts, false, names[i], names[j]);
      }
    }
    return conflicts;
  }

  void CollectConflictsBetweenFieldsAndFragment(ConflictList& conflicts, bool mutually_exclusive,
                                                CollectedFields& collected, std::string_view fragment_name) {
    DepthGuard guard(*this);
    Spend(1);
    if (collected.groups.empty() || conflicts.full()) return;
    auto compared = collected.compared_fragments.find(fragment_name);
    if (compared != collected.compared_fragments.end()) {
      // A comparison assuming overlapping parents covers every later one.
      if (!compared->second || mutually_exclusive) return;
    }
    collected.compared_fragments[fragment_name] = mutually_exclusive;
    const language::FragmentDefinition* fragment = context_.FindFragment(fragment_name);
    if (fragment == nullptr) return;
    CollectedFields& collected2 = CollectFragment(*fragment);
    if (&collected == &collected2) return;
    // (D) Between the fields and the fragment's own fields.
    CollectConflictsBetween(conflicts, mutually_exclusive, collected, collected2);
    // (E) Between the fields and the fragments that fragment spreads.
    for (std::string_view referenced : collected2.fragment_names) {
      CollectConflictsBetweenFieldsAndFragment(conflicts, mutually_exclusive, collected, referenced);
    }
  }

  void CollectConflictsBetweenFragments(ConflictList& conflicts, bool mutually_exclusive,
                                        std::string_view name1, std::string_view name2) {
    DepthGuard guard(*this);
    Spend(2);
    if (name1 == name2 || conflicts.full()) return;
    if (ComparedPair(name1, name2, mutually_exclusive)) return;
    compared_pairs_[{name1, name2}] = mutually_exclusive;
    const language::FragmentDefinition* fragment1 = context_.FindFragment(name1);
    const language::FragmentDefinition* fragment2 = context_.FindFragment(name2);
    if (fragment1 == nullptr || fragment2 == nullptr) return;
    CollectedFields& collected1 = CollectFragment(*fragment1);
    CollectedFields& collected2 = CollectFragment(*fragment2);
    // (F) Between the two fragments' own fields.
    CollectConflictsBetween(conflicts, mutually_exclusive, collected1, collected2);
    // (G) Between each fragment and the fragments the other one spreads.
    for (std::string_view referenced2 : collected2.fragment_names) {
      CollectConflictsBetweenFragments(conflicts, mutually_exclusive, name1, referenced2);
    }
    for (std::string_view referenced1 : collected1.fragment_names) {
      CollectConflictsBetweenFragments(conflicts, mutually_exclusive, referenced1, name2);
    }
  }

  // Whether the pair was compared before in a way that covers this comparison:
  // a mutually exclusive one is covered by any, an overlapping one only by an
  // overlapping one.
  bool ComparedPair(std::string_view a, std::string_view b, bool mutually_exclusive) const {
    for (const auto& key : {std::pair{a, b}, std::pair{b, a}}) {
      auto found = compared_pairs_.find(key);
      if (found != compared_pairs_.end() && (mutually_exclusive || found->second == mutually_exclusive)) return true;
    }
    return false;
  }

  ConflictList FindConflictsBetweenSubSelectionSets(bool mutually_exclusive, const Type* parent_type1,
                                                             const language::SelectionSet& set1,
                                                             const Type* parent_type2,
                                                             const language::SelectionSet& set2) {
    DepthGuard guard(*this);
    ConflictList conflicts{{}, kMaxSubfieldConflicts};
    CollectedFields& collected1 = Collect(parent_type1, set1);
    CollectedFields& collected2 = Collect(parent_type2, set2);
    // (H) Between the two sets of fields.
    CollectConflictsBetween(conflicts, mutually_exclusive, collected1, collected2);
    // (I) Between each set of fields and the fragments the other spreads.
    for (std::string_view name2 : collected2.fragment_names) {
      CollectConflictsBetweenFieldsAndFragment(conflicts, mutually_exclusive, collected1, name2);
    }
    for (std::string_view name1 : collected1.fragment_names) {
      CollectConflictsBetweenFieldsAndFragment(conflicts, mutually_exclusive, collected2, name1);
    }
    // (J) Between the fragments of one and those of the other.
    for (std::string_view name1 : collected1.fragment_names) {
      for (std::string_view name2 : collected2.fragment_names) {
        CollectConflictsBetweenFragments(conflicts, mutually_exclusive, name1, name2);
      }
    }
    return conflicts;
  }

  void CollectConflictsWithin(ConflictList& conflicts, CollectedFields& collected) {
    for (ResponseGroup& group : collected.groups) {
      for (size_t i = 0; i < group.fields.size(); ++i) {
        for (size_t j = i + 1; j < group.fields.size(); ++j) {
          if (auto conflict = FindConflict(false, group.response_name, *group.fields[i], *group.fields[j])) {
            conflicts.items.push_back(std::move(*conflict));
            if (conflicts.full()) return;
          }
        }
      }
    }
  }

  void CollectConflictsBetween(ConflictList& conflicts, bool parents_mutually_exclusive,
                               CollectedFields& collected1, CollectedFields& collected2) {
    if (collected1.groups.empty() || collected2.groups.empty() || conflicts.full()) return;
    for (const Overlap& overlap : OverlappingFields(collected1, collected2)) {
      for (FieldDetail* field1 : *overlap.fields1) {
        for (FieldDetail* field2 : *overlap.fields2) {
          if (auto conflict = FindConflict(parents_mutually_exclusive, overlap.response_name, *field1, *field2)) {
            conflicts.items.push_back(std::move(*conflict));
            if (conflicts.full()) return;
          }
        }
      }
    }
  }

  const std::vector<Overlap>& OverlappingFields(CollectedFields& collected1, const CollectedFields& collected2) {
    auto [entry, inserted] = collected1.overlaps.try_emplace(&collected2);
    if (!inserted) return entry->second;
    for (const ResponseGroup& group : collected1.groups) {
      Spend(1);
      if (const auto* fields2 = collected2.Find(group.response_name)) {
        entry->second.push_back(Overlap{group.response_name, &group.fields, fields2});
      }
    }
    return entry->second;
  }

  std::optional<Conflict> FindConflict(bool parents_mutually_exclusive, std::string_view response_name,
                                       FieldDetail& detail1, FieldDetail& detail2) {
    const Type* parent1 = detail1.parent_type;
    const Type* parent2 = detail2.parent_type;
    // Different object types can never both apply, so aliases and arguments may differ.
    const bool mutually_exclusive =
        parents_mutually_exclusive || (parent1 != parent2 && parent1 != nullptr && parent2 != nullptr &&
                                       parent1->kind() == TypeKind::kObject && parent2->kind() == TypeKind::kObject);
    Spend(2);
    const Type* type1 = detail1.definition != nullptr ? detail1.definition->type : nullptr;
    const Type* type2 = detail2.definition != nullptr ? detail2.definition->type : nullptr;
    const language::Field& node1 = *detail1.node;
    const language::Field& node2 = *detail2.node;
    if (detail1.is_simple_leaf && detail2.is_simple_leaf && type1 == type2 && node1.name.value == node2.name.value) {
      return std::nullopt;
    }
    if (!mutually_exclusive) {
      FieldInfo& info1 = Info(detail1);
      FieldInfo& info2 = Info(detail2);
      auto [known, inserted] = info1.comparisons.try_emplace(&info2, Mismatch::kNone);
      if (inserted) {
        if (node1.name.value != node2.name.value) {
          known->second = Mismatch::kDifferentFields;
        } else if (!SameArguments(info1.arguments, info2.arguments)) {
          known->second = Mismatch::kDifferingArguments;
        }
      }
      if (known->second == Mismatch::kDifferentFields)
        return Conflict{std::string(response_name),
                        "\"" + MaybeAbbreviate(node1.name.value) + "\" and \"" + MaybeAbbreviate(node2.name.value) +
                            "\" are different fields",
                        {&node1},
                        {&node2}};
      if (known->second == Mismatch::kDifferingArguments)
        return Conflict{std::string(response_name), "they have differing arguments", {&node1}, {&node2}};
    }
    if (type1 != nullptr && type2 != nullptr && DoTypesConflict(type1, type2)) {
      FieldInfo& info1 = Info(detail1);
      FieldInfo& info2 = Info(detail2);
      if (!info1.type_string) info1.type_string = type1->ToString();
      if (!info2.type_string) info2.type_string = type2->ToString();
      return Conflict{std::string(response_name),
                      "they return conflicting types \"" + *info1.type_string + "\" and \"" + *info2.type_string +
                          "\"",
                      {&node1},
                      {&node2}};
    }
    if (node1.selection_set && node2.selection_set) {
      const Type* named1 = Info(detail1).named_type;
      const Type* named2 = Info(detail2).named_type;
      auto conflicts = FindConflictsBetweenSubSelectionSets(mutually_exclusive, named1, *node1.selection_set, named2,
                                                            *node2.selection_set);
      return SubfieldConflicts(conflicts, response_name, node1, node2);
    }
    return std::nullopt;
  }

  static FieldInfo& Info(FieldDetail& detail) {
    if (!detail.info) {
      detail.info = std::make_unique<FieldInfo>();
      if (detail.definition != nullptr) detail.info->named_type = detail.definition->type->Named();
      const auto& arguments = detail.node->arguments;
      if (!arguments.empty()) {
        ArgumentInfo argument_info{&arguments, {}};
        for (const auto& argument : arguments) argument_info.values[argument.name.value] = &argument.value;
        detail.info->arguments = std::move(argument_info);
      }
    }
    return *detail.info;
  }

  bool SameArguments(const std::optional<ArgumentInfo>& arguments1, const std::optional<ArgumentInfo>& arguments2) {
    if (!arguments1) return !arguments2;
    if (!arguments2 || arguments1->nodes->size() != arguments2->nodes->size()) return false;
    for (const language::Argument& argument1 : *arguments1->nodes) {
      Spend(1);
      auto value2 = arguments2->values.find(argument1.name.value);
      if (value2 == arguments2->values.end()) return false;
      if (ValueKey(argument1.value) != ValueKey(*value2->second)) return false;
    }
    return true;
  }

  const std::string& ValueKey(const language::Value& value) {
    auto [entry, inserted] = value_keys_.try_emplace(&value);
    if (inserted) AppendValueKey(value, entry->second);
    return entry->second;
  }

  // Whether two result types cannot both describe one value: lists and
  // non-null must match level by level and leaf types must be equal;
  // composite types are compared through their subfields instead.
  bool DoTypesConflict(const Type* type1, const Type* type2) {
    if (type1 == type2) return false;
    Spend(1);
    if (type1->IsList()) return type2->IsList() ? DoTypesConflict(type1->of_type(), type2->of_type()) : true;
    if (type2->IsList()) return true;
    if (type1->IsNonNull()) return type2->IsNonNull() ? DoTypesConflict(type1->of_type(), type2->of_type()) : true;
    if (type2->IsNonNull()) return true;
    if (type1->IsLeaf() || type2->IsLeaf()) return type1 != type2;
    return false;
  }

  CollectedFields& Collect(const Type* parent_type, const language::SelectionSet& set) {
    auto& slot = collected_[{parent_type, &set}];
    if (!slot) {
      slot = std::make_unique<CollectedFields>();
      std::set<std::string_view> fragment_names;
      CollectInto(*slot, parent_type, set, fragment_names);
    }
    return *slot;
  }

  CollectedFields& CollectFragment(const language::FragmentDefinition& fragment) {
    return Collect(context_.schema().FindType(fragment.type_condition.value), fragment.selection_set);
  }

  void CollectInto(CollectedFields& out, const Type* parent_type, const language::SelectionSet& set,
                   std::set<std::string_view>& fragment_names) {
    for (const language::Selection& selection : set.selections) {
      if (const auto* field = selection.AsField()) {
        FieldDetail& detail = out.details.emplace_back();
        detail.parent_type = parent_type;
        detail.node = field;
        if (parent_type != nullptr &&
            (parent_type->kind() == TypeKind::kObject || parent_type->kind() == TypeKind::kInterface)) {
          detail.definition = parent_type->FindField(field->name.value);
        }
        detail.is_simple_leaf = field->arguments.empty() && !field->selection_set;
        auto [at, inserted] = out.group_index.try_emplace(field->ResponseKey(), out.groups.size());
        if (inserted) out.groups.push_back(ResponseGroup{field->ResponseKey(), {}});
        out.groups[at->second].fields.push_back(&detail);
      } else if (const auto* spread = selection.AsFragmentSpread()) {
        if (fragment_names.insert(spread->name.value).second) out.fragment_names.push_back(spread->name.value);
      } else if (const auto* fragment = selection.AsInlineFragment()) {
        const Type* type =
            fragment->type_condition ? context_.schema().FindType(fragment->type_condition->value) : parent_type;
        CollectInto(out, type, fragment->selection_set, fragment_names);
      }
    }
  }

  // Folds the conflicts found among the subfields of two fields into one
  // conflict of those fields.
  static std::optional<Conflict> SubfieldConflicts(const ConflictList& found,
                                                   std::string_view response_name, const language::Field& node1,
                                                   const language::Field& node2) {
    const std::vector<Conflict>& conflicts = found.items;
    if (conflicts.empty()) return std::nullopt;
    std::string message;
    for (const Conflict& conflict : conflicts) {
      if (!message.empty()) message += " and ";
      message += "subfields \"" + MaybeAbbreviate(conflict.response_name) + "\" conflict because " + conflict.reason;
      if (message.size() > kMaxConflictDetailLength) break;
    }
    return Conflict{std::string(response_name), MaybeAbbreviate(message),
                    ConflictNodes(node1, conflicts, &Conflict::fields1),
                    ConflictNodes(node2, conflicts, &Conflict::fields2)};
  }

  // The field itself, then the fields of the subfield conflicts, at most
  // kMaxConflictNodes in all (keeping the deeper ones of each conflict).
  static std::vector<const language::Field*> ConflictNodes(
      const language::Field& node, const std::vector<Conflict>& conflicts,
      std::vector<const language::Field*> Conflict::*side) {
    std::vector<const language::Field*> nodes{&node};
    for (const Conflict& conflict : conflicts) {
      const auto& fields = conflict.*side;
      size_t remaining = kMaxConflictNodes - nodes.size();
      size_t from = fields.size() > remaining ? fields.size() - remaining : 0;
      nodes.insert(nodes.end(), fields.begin() + static_cast<std::ptrdiff_t>(from), fields.end());
      if (nodes.size() == kMaxConflictNodes) break;
    }
    return nodes;
  }

  ValidationContext& context_;
  std::map<std::pair<const Type*, const language::SelectionSet*>, std::unique_ptr<CollectedFields>> collected_;
  // Fragment pairs compared so far (names point into the document).
  std::map<std::pair<std::string_view, std::string_view>, bool> compared_pairs_;
  std::unordered_map<const language::Value*, std::string> value_keys_;
  int64_t remaining_budget_ = kComplexityBudget;
  int depth_ = 0;
};

}  // namespace

std::unique_ptr<Rule> OverlappingFieldsCanBeMergedRule(ValidationContext& context) {
  return std::make_unique<OverlappingFieldsCanBeMerged>(context);
}

}  // namespace graphql::validation
