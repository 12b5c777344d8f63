/*
 * Drives a depth-first traversal in which every node opens a level with Enter and closes it with
 * Leave, and the Walk methods between them descend into the children in a fixed order. The state
 * shared along the way is depth_, the position of type_info_ and each rule's own skip fields, so
 * an unpaired Enter or Leave would upset all later nodes. Executable definitions have enter and
 * leave hooks of their own and move type_info_; type-system definitions report only through their
 * directives, type names and default values. A rule that skips a node stays silent until the Leave
 * at that same depth.
 */
#include "graphql/validation/walker.h"

namespace graphql::validation {
namespace {

using language::OperationType;
using language::TypeDefinitionKind;

DirectiveLocation OperationLocation(OperationType operation) {
  switch (operation) {
    case OperationType::kQuery:
      return DirectiveLocation::kQuery;
    case OperationType::kMutation:
      return DirectiveLocation::kMutation;
    case OperationType::kSubscription:
      return DirectiveLocation::kSubscription;
  }
  // Reached only by a value outside the enumerators above; it gives every path a result.
  return DirectiveLocation::kQuery;
}

DirectiveLocation TypeLocation(TypeDefinitionKind kind) {
  switch (kind) {
    case TypeDefinitionKind::kScalar:
      return DirectiveLocation::kScalar;
    case TypeDefinitionKind::kObject:
      return DirectiveLocation::kObject;
    case TypeDefinitionKind::kInterface:
      return DirectiveLocation::kInterface;
    case TypeDefinitionKind::kUnion:
      return DirectiveLocation::kUnion;
    case TypeDefinitionKind::kEnum:
      return DirectiveLocation::kEnum;
    case TypeDefinitionKind::kInputObject:
      return DirectiveLocation::kInputObject;
  }
  return DirectiveLocation::kObject;
}

// Passed where directives sit on neither a schema nor a type definition. Being a namespace
// constant, it outlives every hook that receives it.
const DirectivesOwner kOtherOwner{};

}  // namespace

// Opens one level and runs the hook for each rule that is not skipping. A callback may call two
// rule hooks, as for fields: both run even if the first asks to skip, because the request is
// looked at only afterwards.
template <class Hook>
void Walker::Enter(Hook&& hook) {
  // Raised before the hooks run, so the outermost node has depth 1 and 0 is free to mean "not
  // skipping" in skipping_depth_.
  ++depth_;
  for (Rule* rule : rules_) {
    if (rule->skipping_depth_ != 0) continue;
    // Cleared first, so that only a request made during this hook counts.
    rule->skip_requested_ = false;
    hook(*rule);
    if (rule->skip_requested_) {
      rule->skip_requested_ = false;
      // Remembers where the skip began. With a document at 1, an operation at 2, its selection set
      // at 3 and a field at 4, a skip asked at the field stores 4; the levels from 5 down are then
      // passed over for this rule.
      rule->skipping_depth_ = depth_;
    }
  }
}

// Closes the level opened by the matching Enter. A rule that skipped at this node gets no leave
// hook for it, so it must not count on one for cleanup.
template <class Hook>
void Walker::Leave(Hook&& hook) {
  for (Rule* rule : rules_) {
    if (rule->skipping_depth_ == 0) {
      hook(*rule);
    } else if (rule->skipping_depth_ == depth_) {
      // The skip ends with the node that asked for it: a skip stored as 4 survives the Leave at 5
      // and is lifted by the Leave at 4, so the next sibling is seen again.
      rule->skipping_depth_ = 0;
    }
  }
  // Lowered last, since the loop above compares against the depth of the node being left.
  --depth_;
}

void Walker::Walk(const language::Document& document) {
  Enter([&](Rule& rule) { rule.EnterDocument(document); });
  for (const language::Definition& definition : document.definitions) WalkDefinition(definition);
  Leave([&](Rule& rule) { rule.LeaveDocument(document); });
}

// Tries the kinds in turn. A definition that matches none is passed over without a hook or a
// change of depth.
void Walker::WalkDefinition(const language::Definition& definition) {
  if (const auto* operation = definition.AsOperation()) return Walk(*operation);
  if (const auto* fragment = definition.AsFragment()) return Walk(*fragment);
  if (const auto* schema = definition.AsSchema()) return WalkSchemaDefinition(*schema);
  if (const auto* type = definition.AsType()) return WalkTypeDefinition(*type);
  if (const auto* directive = definition.AsDirective()) return WalkDirectiveDefinition(*directive);
}

void Walker::Walk(const language::OperationDefinition& operation) {
  type_info_.EnterOperation(operation);
  Enter([&](Rule& rule) {
    rule.EnterOperation(operation);
    // Hands over the whole list at once, even an empty one, before WalkDirectives visits the
    // directives singly. It shares the operation's level, so a skip asked here drops the whole
    // operation.
    rule.EnterDirectives(operation.directives, kOtherOwner);
  });
  for (const auto& variable : operation.variables) WalkVariableDefinition(variable);
  WalkDirectives(operation.directives, OperationLocation(operation.operation));
  WalkSelectionSet(operation.selection_set, false);
  Leave([&](Rule& rule) { rule.LeaveOperation(operation); });
  type_info_.LeaveOperation();
}

void Walker::Walk(const language::FragmentDefinition& fragment) {
  type_info_.EnterFragment(&fragment.type_condition);
  Enter([&](Rule& rule) {
    rule.EnterFragmentDefinition(fragment);
    rule.EnterDirectives(fragment.directives, kOtherOwner);
  });
  WalkNamedType(fragment.type_condition, false);
  WalkDirectives(fragment.directives, DirectiveLocation::kFragmentDefinition);
  WalkSelectionSet(fragment.selection_set, false);
  Leave([&](Rule& rule) { rule.LeaveFragmentDefinition(fragment); });
  type_info_.LeaveFragment();
}

void Walker::WalkVariableDefinition(const language::VariableDefinition& definition) {
  type_info_.EnterVariableDefinition(definition);
  Enter([&](Rule& rule) {
    rule.EnterVariableDefinition(definition);
    rule.EnterDirectives(definition.directives, kOtherOwner);
  });
  WalkTypeRef(definition.type, false);
  if (definition.default_value) WalkValue(*definition.default_value);
  WalkDirectives(definition.directives, DirectiveLocation::kVariableDefinition);
  Leave([&](Rule& rule) { rule.LeaveVariableDefinition(definition); });
  type_info_.LeaveVariableDefinition();
}

void Walker::WalkSelectionSet(const language::SelectionSet& set, bool of_inline_fragment) {
  type_info_.EnterSelectionSet();
  Enter([&](Rule& rule) { rule.EnterSelectionSet(set, of_inline_fragment); });
  for (const language::Selection& selection : set.selections) WalkSelection(selection);
  Leave([&](Rule& rule) { rule.LeaveSelectionSet(set); });
  type_info_.LeaveSelectionSet();
}

void Walker::WalkSelection(const language::Selection& selection) {
  if (const auto* field = selection.AsField()) return WalkField(*field);
  if (const auto* spread = selection.AsFragmentSpread()) return WalkFragmentSpread(*spread);
  if (const auto* fragment = selection.AsInlineFragment()) return WalkInlineFragment(*fragment);
}

void Walker::WalkField(const language::Field& field) {
  type_info_.EnterField(field);
  Enter([&](Rule& rule) {
    rule.EnterField(field);
    rule.EnterDirectives(field.directives, kOtherOwner);
  });
  for (const auto& argument : field.arguments) WalkArgument(argument, false);
  WalkDirectives(field.directives, DirectiveLocation::kField);
  if (field.selection_set) WalkSelectionSet(*field.selection_set, false);
  Leave([&](Rule& rule) { rule.LeaveField(field); });
  type_info_.LeaveField();
}

// Does not follow the spread into the fragment it names, and leaves type_info_ where it is.
void Walker::WalkFragmentSpread(const language::FragmentSpread& spread) {
  Enter([&](Rule& rule) {
    rule.EnterFragmentSpread(spread);
    rule.EnterDirectives(spread.directives, kOtherOwner);
  });
  WalkDirectives(spread.directives, DirectiveLocation::kFragmentSpread);
  // Rules have no leave hook here, but the call must stay: it restores depth_ and ends a skip
  // asked at the spread.
  Leave([](Rule&) {});
}

void Walker::WalkInlineFragment(const language::InlineFragment& fragment) {
  // A null pointer stands for an inline fragment without a type condition.
  type_info_.EnterFragment(fragment.type_condition ? &*fragment.type_condition : nullptr);
  Enter([&](Rule& rule) {
    rule.EnterInlineFragment(fragment);
    rule.EnterDirectives(fragment.directives, kOtherOwner);
  });
  if (fragment.type_condition) WalkNamedType(*fragment.type_condition, false);
  WalkDirectives(fragment.directives, DirectiveLocation::kInlineFragment);
  WalkSelectionSet(fragment.selection_set, true);
  Leave([&](Rule& rule) { rule.LeaveInlineFragment(fragment); });
  type_info_.LeaveFragment();
}

void Walker::WalkDirectives(const std::vector<language::Directive>& directives, DirectiveLocation location) {
  for (const language::Directive& directive : directives) {
    type_info_.EnterDirective(directive);
    Enter([&](Rule& rule) { rule.EnterDirective(directive, location); });
    for (const auto& argument : directive.arguments) WalkArgument(argument, true);
    Leave([&](Rule& rule) { rule.LeaveDirective(directive); });
    type_info_.LeaveDirective();
  }
}

void Walker::WalkArgument(const language::Argument& argument, bool of_directive) {
  type_info_.EnterArgument(argument);
  Enter([&](Rule& rule) { rule.EnterArgument(argument, of_directive); });
  WalkValue(argument.value);
  Leave([&](Rule& rule) { rule.LeaveArgument(argument); });
  type_info_.LeaveArgument();
}

// Recurses through lists and objects. For [{a: 1}] the levels are the list, the object, the field
// a and the value 1, so a list at depth 6 puts the 1 at depth 9.
void Walker::WalkValue(const language::Value& value) {
  type_info_.EnterValue(value);
  Enter([&](Rule& rule) { rule.EnterValue(value); });
  for (const language::Value& item : value.list) WalkValue(item);
  for (const language::ObjectField& field : value.fields) WalkObjectField(field);
  Leave([&](Rule& rule) { rule.LeaveValue(value); });
  type_info_.LeaveValue(value);
}

void Walker::WalkObjectField(const language::ObjectField& field) {
  type_info_.EnterObjectField(field);
  Enter([&](Rule& rule) { rule.EnterObjectField(field); });
  WalkValue(field.value);
  Leave([&](Rule& rule) { rule.LeaveObjectField(field); });
  type_info_.LeaveObjectField();
}

void Walker::WalkNamedType(const language::Name& name, bool in_type_system) {
  Enter([&](Rule& rule) { rule.EnterNamedType(name, in_type_system); });
  Leave([](Rule&) {});
}

// Reports one name however the type is wrapped: [Int!]! leads to a single EnterNamedType, with no
// hook for the list or non-null layers.
void Walker::WalkTypeRef(const language::TypeRef& type, bool in_type_system) {
  WalkNamedType(type.NamedType(), in_type_system);
}

// Opens a level and leaves it open, so each caller must end with its own Leave. A skip asked in
// this hook covers everything up to that Leave.
void Walker::EnterDirectives(const std::vector<language::Directive>& directives, const DirectivesOwner& owner) {
  Enter([&](Rule& rule) { rule.EnterDirectives(directives, owner); });
}

void Walker::WalkSchemaDefinition(const language::SchemaDefinition& schema) {
  // The owner is a temporary that dies after this call, so a rule that needs it later has to copy
  // it.
  EnterDirectives(schema.directives, DirectivesOwner{DirectivesOwner::Kind::kSchema, {}});
  WalkDirectives(schema.directives, DirectiveLocation::kSchema);
  for (const auto& root : schema.operation_types) WalkNamedType(root.type, true);
  Leave([](Rule&) {});
}

void Walker::WalkTypeDefinition(const language::TypeDefinition& type) {
  EnterDirectives(type.directives, DirectivesOwner{DirectivesOwner::Kind::kType, type.name.value});
  for (const auto& interface : type.interfaces) WalkNamedType(interface, true);
  WalkDirectives(type.directives, TypeLocation(type.kind));
  for (const auto& field : type.fields) WalkFieldDefinition(field);
  for (const auto& member : type.union_members) WalkNamedType(member, true);
  for (const auto& value : type.enum_values) {
    // Each enum value gets its own level, so skipping one leaves its siblings visible.
    EnterDirectives(value.directives, kOtherOwner);
    WalkDirectives(value.directives, DirectiveLocation::kEnumValue);
    Leave([](Rule&) {});
  }
  for (const auto& input : type.input_fields) WalkInputValueDefinition(input, DirectiveLocation::kInputFieldDefinition);
  Leave([](Rule&) {});
}

void Walker::WalkFieldDefinition(const language::FieldDefinition& field) {
  EnterDirectives(field.directives, kOtherOwner);
  for (const auto& argument : field.arguments) WalkInputValueDefinition(argument, DirectiveLocation::kArgumentDefinition);
  WalkTypeRef(field.type, true);
  WalkDirectives(field.directives, DirectiveLocation::kFieldDefinition);
  Leave([](Rule&) {});
}

// Serves both arguments and input object fields; location tells the directive hooks which of the
// two it is.
void Walker::WalkInputValueDefinition(const language::InputValueDefinition& input, DirectiveLocation location) {
  EnterDirectives(input.directives, kOtherOwner);
  WalkTypeRef(input.type, true);
  if (input.default_value) WalkValue(*input.default_value);
  WalkDirectives(input.directives, location);
  Leave([](Rule&) {});
}

void Walker::WalkDirectiveDefinition(const language::DirectiveDefinition& directive) {
  // No rule hook runs for the definition itself; the level only encloses its arguments.
  Enter([](Rule&) {});
  for (const auto& argument : directive.arguments) WalkInputValueDefinition(argument, DirectiveLocation::kArgumentDefinition);
  Leave([](Rule&) {});
}

}  // namespace graphql::validation
