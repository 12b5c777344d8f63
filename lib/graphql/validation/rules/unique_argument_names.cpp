// Argument uniqueness (GraphQL specification, section 5.4.2): a field or
// directive is given each argument at most once.
#include <string>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Fields and directives share one check, which groups the arguments of a single list by name.
// Nothing is kept between lists, so the same name on a field and on its directive does not clash.
class UniqueArgumentNames : public Rule {
 public:
  explicit UniqueArgumentNames(ValidationContext& context) : context_(context) {}

  void EnterField(const language::Field& field) override { Check(field.arguments); }
  void EnterDirective(const language::Directive& directive, DirectiveLocation) override { Check(directive.arguments); }

 private:
  void Check(const std::vector<language::Argument>& arguments) {
    // Fewer than two arguments cannot repeat, which spares building the maps.
    if (arguments.size() < 2) return;
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, std::vector<language::Location>> by_name;
    for (const language::Argument& argument : arguments) {
      auto& group = by_name[argument.name.value];
      // An empty group marks the first sight of a name. The order list makes errors follow the
      // source, which iterating the unordered map would not.
      if (group.empty()) order.push_back(argument.name.value);
      group.push_back(argument.name.loc);
    }
    for (std::string_view name : order) {
      const auto& group = by_name[name];
      if (group.size() < 2) continue;
      // One error covers all repeats: "(a: 1, b: 2, a: 3, a: 4)" gives a single error with three
      // locations.
      context_.ReportError("There can be only one argument named \"" + std::string(name) + "\".", group);
    }
  }

  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> UniqueArgumentNamesRule(ValidationContext& context) {
  return std::make_unique<UniqueArgumentNames>(context);
}

}  // namespace graphql::validation
