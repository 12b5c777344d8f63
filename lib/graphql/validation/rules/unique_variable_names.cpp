// Variable uniqueness (GraphQL specification, section 5.8.1).
#include <string>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Where the name after "$" starts: tokens may be separated by ignored
// characters (white space, line ends, commas, comments, byte order marks).
SourceLocation NameAfterDollar(const language::Document& document, const language::Name& variable) {
  if (!document.source) return variable.loc.ToSourceLocation();
  std::string_view body = document.source->body;
  size_t at = variable.loc.start + 1;
  while (at < body.size()) {
    char c = body[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
      ++at;
    } else if (c == '#') {
      while (at < body.size() && body[at] != '\n' && body[at] != '\r') ++at;
    } else if (body.substr(at, 3) == "\xEF\xBB\xBF") {
      at += 3;
    } else {
      break;
    }
  }
  // Counted on from the "$": scanning from the start of the document for each
  // duplicate would cost duplicates times the document's length.
  return language::LocationAfter(body, variable.loc.start, variable.loc.ToSourceLocation(), at);
}

class UniqueVariableNames : public Rule {
 public:
  explicit UniqueVariableNames(ValidationContext& context) : context_(context) {}

  void EnterOperation(const language::OperationDefinition& operation) override {
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, std::vector<const language::Name*>> by_name;
    for (const auto& definition : operation.variables) {
      auto& group = by_name[definition.variable.value];
      if (group.empty()) order.push_back(definition.variable.value);
      group.push_back(&definition.variable);
    }
    for (std::string_view name : order) {
      const auto& group = by_name[name];
      if (group.size() < 2) continue;
      std::vector<SourceLocation> locations;
      for (const language::Name* variable : group) {
        if (locations.size() == context_.max_error_locations()) break;  // the error keeps no more
        locations.push_back(NameAfterDollar(context_.document(), *variable));
      }
      context_.ReportError(GraphQLError("There can be only one variable named \"$" + std::string(name) + "\".",
                                        std::move(locations)));
    }
  }

 private:
  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> UniqueVariableNamesRule(ValidationContext& context) {
  return std::make_unique<UniqueVariableNames>(context);
}

}  // namespace graphql::validation
