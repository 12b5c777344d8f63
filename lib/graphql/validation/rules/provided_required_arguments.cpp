// Required arguments (GraphQL specification, section 5.4.2.1): every
// argument of non-null type without a default is given.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graphql/language/printer.h"
#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// The type is kept as printed text because the entries come from two sources, schema types and
// type references in the document, and it is needed just for the error message.
struct RequiredArgument {
  std::string name;
  std::string type;
};

bool IsRequired(const InputValueDef& argument) { return argument.type->IsNonNull() && !argument.default_value; }

// Looks at names alone, so an argument given as null or as a variable counts as provided.
bool Provided(const std::vector<language::Argument>& arguments, const std::string& name) {
  for (const language::Argument& argument : arguments) {
    if (argument.name.value == name) return true;
  }
  return false;
}

// Fields are checked against the definition the context holds for them, while directives are
// checked against a table built once in the constructor. The table merges the schema's directives
// with those defined in the document, so it must be complete before the visit starts.
class ProvidedRequiredArguments : public Rule {
 public:
  explicit ProvidedRequiredArguments(ValidationContext& context) : context_(context) {
    for (const DirectiveDef& directive : context.schema().directives()) {
      // The entry is created even when nothing is required; its empty list then yields no errors.
      auto& required = directive_required_[directive.name];
      for (const InputValueDef& argument : directive.arguments) {
        if (IsRequired(argument)) required.push_back({argument.name, argument.type->ToString()});
      }
    }
    for (const language::Definition& definition : context.document().definitions) {
      const auto* directive = definition.AsDirective();
      if (directive == nullptr) continue;
      auto& required = directive_required_[directive->name.value];
      // A definition in the document replaces the schema's list for that name. Without the clear,
      // the requirements of both would be added together.
      required.clear();
      for (const auto& argument : directive->arguments) {
        // The same test as IsRequired(), made on the syntax tree. For "directive @d(a: Int!, b:
        // Int! = 1, c: Int)", b has a default and c is nullable, so just a is stored, with type
        // "Int!".
        if (argument.type.kind == language::TypeRefKind::kNonNull && !argument.default_value) {
          required.push_back({argument.name.value, language::Print(argument.type)});
        }
      }
    }
  }

  // Reporting on leave puts the errors of nested fields before those of the field around them.
  void LeaveField(const language::Field& field) override {
    const FieldDef* definition = context_.field_def();
    // With no definition for the field there are no arguments to compare with.
    if (definition == nullptr) return;
    for (const InputValueDef& argument : definition->arguments) {
      if (!IsRequired(argument) || Provided(field.arguments, argument.name)) continue;
      context_.ReportError("Field \"" + definition->name + "\" argument \"" + argument.name + "\" of type \"" +
                               argument.type->ToString() + "\" is required, but it was not provided.",
                           {field.loc});
    }
  }

  void LeaveDirective(const language::Directive& directive) override {
    auto required = directive_required_.find(directive.name.value);
    // A directive known to neither the schema nor the document has no entry and is passed over.
    if (required == directive_required_.end()) return;
    for (const RequiredArgument& argument : required->second) {
      if (Provided(directive.arguments, argument.name)) continue;
      context_.ReportError("Directive \"@" + directive.name.value + "\" argument \"" + argument.name +
                               "\" of type \"" + argument.type + "\" is required, but it was not provided.",
                           {directive.loc});
    }
  }

 private:
  ValidationContext& context_;
  std::unordered_map<std::string, std::vector<RequiredArgument>> directive_required_;
};

}  // namespace

std::unique_ptr<Rule> ProvidedRequiredArgumentsRule(ValidationContext& context) {
  return std::make_unique<ProvidedRequiredArguments>(context);
}

}  // namespace graphql::validation
