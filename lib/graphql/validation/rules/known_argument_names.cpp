// Argument names (GraphQL specification, section 5.4.1): every argument
// given to a field or directive is defined by it.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/error/did_you_mean.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Directive and field arguments take separate paths. Directives are checked as a whole in
// EnterDirective, against a table the constructor fills from the schema and the document. Field
// arguments are checked one at a time in EnterArgument, against the definition the context has
// resolved for the current field.
class KnownArgumentNames : public Rule {
 public:
  explicit KnownArgumentNames(ValidationContext& context) : context_(context) {
    for (const DirectiveDef& directive : context.schema().directives()) {
      // Indexing creates the entry even when the directive takes no arguments. Without it,
      // EnterDirective would treat such a directive as unknown and let its arguments pass.
      auto& names = directive_arguments_[directive.name];
      for (const InputValueDef& argument : directive.arguments) names.push_back(argument.name);
    }
    for (const language::Definition& definition : context.document().definitions) {
      const auto* directive = definition.AsDirective();
      if (directive == nullptr) continue;
      auto& names = directive_arguments_[directive->name.value];
      // A definition in the document replaces the schema's list instead of adding to it: with
      // @tag(name) in the schema and @tag(label) in the document, only label is accepted. Among
      // several in the document, the last wins.
      names.clear();
      for (const auto& argument : directive->arguments) names.push_back(argument.name.value);
    }
  }

  void EnterDirective(const language::Directive& directive, DirectiveLocation) override {
    auto known = directive_arguments_.find(directive.name.value);
    if (known == directive_arguments_.end()) return;  // an unknown directive is KnownDirectives' to report
    for (const language::Argument& argument : directive.arguments) {
      const std::string& name = argument.name.value;
      if (std::find(known->second.begin(), known->second.end(), name) != known->second.end()) continue;
      context_.ReportError("Unknown argument \"" + name + "\" on directive \"@" + directive.name.value + "\"." +
                               DidYouMean(SuggestionList(name, known->second)),
                           {argument.loc});
    }
  }

  void EnterArgument(const language::Argument& argument, bool of_directive) override {
    // EnterDirective has dealt with these; going on would check them against the enclosing field.
    if (of_directive) return;
    const FieldDef* field = context_.field_def();
    const Type* parent = context_.parent_type();
    // A resolved argument is a known one. Without a field definition or parent type there is
    // nothing to check the name against.
    if (context_.argument() != nullptr || field == nullptr || parent == nullptr) return;
    std::vector<std::string> names;
    for (const InputValueDef& definition : field->arguments) names.push_back(definition.name);
    const std::string& name = argument.name.value;
    context_.ReportError("Unknown argument \"" + name + "\" on field \"" + parent->name() + "." + field->name +
                             "\"." + DidYouMean(SuggestionList(name, names)),
                         {argument.loc});
  }

 private:
  ValidationContext& context_;
  // Argument names by directive name, without the "@".
  std::unordered_map<std::string, std::vector<std::string>> directive_arguments_;
};

}  // namespace

std::unique_ptr<Rule> KnownArgumentNamesRule(ValidationContext& context) {
  return std::make_unique<KnownArgumentNames>(context);
}

}  // namespace graphql::validation
