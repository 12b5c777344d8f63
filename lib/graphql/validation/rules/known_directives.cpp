// Directives are defined, and in valid locations (GraphQL specification,
// sections 5.7.1 and 5.7.2).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// The constructor builds a table of permitted locations for each directive name, and
// EnterDirective checks each use against it. A use gives at most one error: unknown directive or
// wrong location.
class KnownDirectives : public Rule {
 public:
  explicit KnownDirectives(ValidationContext& context) : context_(context) {
    for (const DirectiveDef& directive : context.schema().directives()) {
      auto& locations = locations_[directive.name];
      // Kept as names, not enum values, because definitions in the document spell their locations
      // as names; one string comparison then serves both sources.
      for (DirectiveLocation location : directive.locations) locations.push_back(DirectiveLocationName(location));
    }
    // Directive definitions in the document itself count too.
    for (const language::Definition& definition : context.document().definitions) {
      const auto* directive = definition.AsDirective();
      if (directive == nullptr) continue;
      auto& locations = locations_[directive->name.value];
      // Drops the locations from the schema or an earlier definition, so the last definition in
      // the document decides alone. If the schema allows FIELD and the document's definition lists
      // only QUERY, a use on a field is reported.
      locations.clear();
      for (const language::Name& location : directive->locations) locations.push_back(location.value);
    }
  }

  void EnterDirective(const language::Directive& directive, DirectiveLocation location) override {
    const std::string& name = directive.name.value;
    auto found = locations_.find(name);
    // Only a missing entry means unknown. A directive with an empty location list still has an
    // entry and fails the location test below instead.
    if (found == locations_.end()) {
      context_.ReportError("Unknown directive \"@" + name + "\".", {directive.loc});
      return;
    }
    std::string location_name = DirectiveLocationName(location);
    if (std::find(found->second.begin(), found->second.end(), location_name) != found->second.end()) return;
    context_.ReportError("Directive \"@" + name + "\" may not be used on " + location_name + ".", {directive.loc});
  }

 private:
  ValidationContext& context_;
  std::unordered_map<std::string, std::vector<std::string>> locations_;
};

}  // namespace

std::unique_ptr<Rule> KnownDirectivesRule(ValidationContext& context) {
  return std::make_unique<KnownDirectives>(context);
}

}  // namespace graphql::validation
