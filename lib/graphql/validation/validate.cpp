/*
 * Runs a list of rules over a document in one shared walk and returns the errors they report. Each
 * factory builds a rule bound to a fresh ValidationContext, the walker calls the hooks of all
 * rules, and the context collects the errors. Validate is the same run with the specified list.
 */
#include "graphql/validation/validate.h"

#include <memory>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/specified_rules.h"
#include "graphql/validation/validation_context.h"
#include "graphql/validation/walker.h"

namespace graphql::validation {
namespace {

// The order matters: the walker calls hooks in this order, so it decides the order of errors that
// several rules report at the same node.
constexpr RuleFactory kSpecifiedRules[] = {
    ExecutableDefinitionsRule,
    UniqueOperationNamesRule,
    LoneAnonymousOperationRule,
    SingleFieldSubscriptionsRule,
    KnownTypeNamesRule,
    FragmentsOnCompositeTypesRule,
    VariablesAreInputTypesRule,
    ScalarLeafsRule,
    FieldsOnCorrectTypeRule,
    UniqueFragmentNamesRule,
    KnownFragmentNamesRule,
    NoUnusedFragmentsRule,
    PossibleFragmentSpreadsRule,
    NoFragmentCyclesRule,
    UniqueVariableNamesRule,
    NoUndefinedVariablesRule,
    NoUnusedVariablesRule,
    KnownDirectivesRule,
    UniqueDirectivesPerLocationRule,
    KnownArgumentNamesRule,
    UniqueArgumentNamesRule,
    ValuesOfCorrectTypeRule,
    ProvidedRequiredArgumentsRule,
    VariablesInAllowedPositionRule,
    OverlappingFieldsCanBeMergedRule,
    UniqueInputFieldNamesRule,
    MaxIntrospectionDepthRule,
};

}  // namespace

std::span<const RuleFactory> SpecifiedRules() { return kSpecifiedRules; }

std::vector<GraphQLError> ValidateWithRules(const Schema& schema, const language::Document& document,
                                            std::span<const RuleFactory> rules, const ValidateOptions& options) {
  // Declared outside the try block so that the errors gathered before an abort can still be
  // returned, and so that it outlives the rules that refer to it.
  ValidationContext context(schema, document, options);
  try {
    std::vector<std::unique_ptr<Rule>> owned;
    std::vector<Rule*> visitors;
    for (RuleFactory factory : rules) {
      owned.push_back(factory(context));
      // The raw pointer stays valid when owned grows, because the vector moves the unique_ptr and
      // not the rule.
      visitors.push_back(owned.back().get());
    }
    Walker(context.type_info(), visitors).Walk(document);
  } catch (const ValidationAborted&) {
    // The context has already added the error that says why.
  }
  // Reached after a full walk and after an abort alike; the list is moved out, which is fine as
  // the context ends here.
  return context.TakeErrors();
}

std::vector<GraphQLError> Validate(const Schema& schema, const language::Document& document,
                                   const ValidateOptions& options) {
  return ValidateWithRules(schema, document, SpecifiedRules(), options);
}

}  // namespace graphql::validation
