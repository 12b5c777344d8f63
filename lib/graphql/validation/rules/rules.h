// The validation rules, one per file, named after graphql-js's rules. Each
// factory makes the rule's visitor for one validation; SpecifiedRules() lists
// them in graphql-js's order, which is also the order errors come out in.
#pragma once

#include <memory>

#include "graphql/validation/rule.h"

namespace graphql::validation {

// GraphQL specification (October 2021), section 5.1: documents.
std::unique_ptr<Rule> ExecutableDefinitionsRule(ValidationContext& context);
// Section 5.2: operations.
std::unique_ptr<Rule> UniqueOperationNamesRule(ValidationContext& context);
std::unique_ptr<Rule> LoneAnonymousOperationRule(ValidationContext& context);
std::unique_ptr<Rule> SingleFieldSubscriptionsRule(ValidationContext& context);
// Section 5.3: fields.
std::unique_ptr<Rule> FieldsOnCorrectTypeRule(ValidationContext& context);
std::unique_ptr<Rule> OverlappingFieldsCanBeMergedRule(ValidationContext& context);
std::unique_ptr<Rule> ScalarLeafsRule(ValidationContext& context);
// Section 5.4: arguments.
std::unique_ptr<Rule> KnownArgumentNamesRule(ValidationContext& context);
std::unique_ptr<Rule> UniqueArgumentNamesRule(ValidationContext& context);
std::unique_ptr<Rule> ProvidedRequiredArgumentsRule(ValidationContext& context);
// Section 5.5: fragments.
std::unique_ptr<Rule> UniqueFragmentNamesRule(ValidationContext& context);
std::unique_ptr<Rule> KnownTypeNamesRule(ValidationContext& context);
std::unique_ptr<Rule> FragmentsOnCompositeTypesRule(ValidationContext& context);
std::unique_ptr<Rule> NoUnusedFragmentsRule(ValidationContext& context);
std::unique_ptr<Rule> KnownFragmentNamesRule(ValidationContext& context);
std::unique_ptr<Rule> NoFragmentCyclesRule(ValidationContext& context);
std::unique_ptr<Rule> PossibleFragmentSpreadsRule(ValidationContext& context);
// Section 5.6: values.
std::unique_ptr<Rule> ValuesOfCorrectTypeRule(ValidationContext& context);
std::unique_ptr<Rule> UniqueInputFieldNamesRule(ValidationContext& context);
// Section 5.7: directives.
std::unique_ptr<Rule> KnownDirectivesRule(ValidationContext& context);
std::unique_ptr<Rule> UniqueDirectivesPerLocationRule(ValidationContext& context);
// Section 5.8: variables.
std::unique_ptr<Rule> UniqueVariableNamesRule(ValidationContext& context);
std::unique_ptr<Rule> VariablesAreInputTypesRule(ValidationContext& context);
std::unique_ptr<Rule> NoUndefinedVariablesRule(ValidationContext& context);
std::unique_ptr<Rule> NoUnusedVariablesRule(ValidationContext& context);
std::unique_ptr<Rule> VariablesInAllowedPositionRule(ValidationContext& context);
// Not in the GraphQL specification, but in graphql-js's default list: bounds how
// deeply introspection queries nest the lists of types' fields, interfaces,
// possible types and input fields.
std::unique_ptr<Rule> MaxIntrospectionDepthRule(ValidationContext& context);

}  // namespace graphql::validation
