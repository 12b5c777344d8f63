// Directives are unique per location (GraphQL specification, section
// 5.7.3), unless they are declared repeatable.
#include <string>
#include <unordered_map>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

using Seen = std::unordered_map<std::string_view, const language::Directive*>;

// The constructor records which directives must be unique, and each list of directives is then
// checked against a map of first uses. For most owners that map lasts for one list; for the schema
// and for types it lives as long as the rule, so repeats are found across separate lists too.
class UniqueDirectivesPerLocation : public Rule {
 public:
  explicit UniqueDirectivesPerLocation(ValidationContext& context) : context_(context) {
    for (const DirectiveDef& directive : context.schema().directives()) unique_[directive.name] = !directive.repeatable;
    for (const language::Definition& definition : context.document().definitions) {
      // Runs after the schema's directives, so a definition in the document overrides the schema's
      // entry of the same name.
      if (const auto* directive = definition.AsDirective()) unique_[directive->name.value] = !directive->repeatable;
    }
  }

  void EnterDirectives(const std::vector<language::Directive>& directives, const DirectivesOwner& owner) override {
    if (directives.empty()) return;
    Seen local;
    Seen* seen = &local;
    if (owner.kind == DirectivesOwner::Kind::kSchema) seen = &schema_seen_;
    // Lists that carry the same type name share one map, created on first use.
    if (owner.kind == DirectivesOwner::Kind::kType) seen = &type_seen_[std::string(owner.type_name)];
    for (const language::Directive& directive : directives) {
      auto unique = unique_.find(directive.name.value);
      // Unknown and repeatable directives are neither recorded nor reported.
      if (unique == unique_.end() || !unique->second) continue;
      auto [first, inserted] = seen->try_emplace(directive.name.value, &directive);
      if (inserted) continue;
      // Each repeat is paired with the first use, so "@a @a @a" gives two errors.
      context_.ReportError(
          "The directive \"@" + directive.name.value + "\" can only be used once at this location.",
          {first->second->loc, directive.loc});
    }
  }

 private:
  ValidationContext& context_;
  std::unordered_map<std::string, bool> unique_;
  Seen schema_seen_;
  std::unordered_map<std::string, Seen> type_seen_;
};

}  // namespace

std::unique_ptr<Rule> UniqueDirectivesPerLocationRule(ValidationContext& context) {
  return std::make_unique<UniqueDirectivesPerLocation>(context);
}

}  // namespace graphql::validation
