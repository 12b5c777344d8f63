/*
 * Keeps the schema types around the visited node up to date as a walk enters and leaves nodes.
 * Each enter method resolves its node against the state left by the enclosing ones: a selection
 * set takes its parent type from the current type, a field is looked up on that parent, and an
 * argument on the current directive or field. Lookups that fail still push null, so that each
 * leave method can pop without knowing what happened on entry. Calls must therefore be nested and
 * paired exactly like the nodes.
 */
#include "graphql/validation/type_info.h"

namespace graphql::validation {
namespace {

// Turns a type of the wrong kind into null, so readers of a stack see either a fitting type or
// none.
const Type* OrNullUnless(const Type* type, bool keep) { return keep ? type : nullptr; }

const language::Value* DefaultOf(const InputValueDef* definition) {
  return definition != nullptr && definition->default_value ? &*definition->default_value : nullptr;
}

}  // namespace

void TypeInfo::EnterOperation(const language::OperationDefinition& operation) {
  const Type* root = schema_.RootType(operation.operation);
  // Operations select fields on an object type, so any other kind of root is recorded as unknown.
  type_stack_.push_back(OrNullUnless(root, root != nullptr && root->kind() == TypeKind::kObject));
}

void TypeInfo::EnterFragment(const language::Name* type_condition) {
  const Type* type = nullptr;
  if (type_condition != nullptr) {
    type = schema_.FindType(type_condition->value);
  } else if (const Type* current = this->type()) {
    // Inline fragments without a condition take the current type stripped of its list and non-null
    // wrappers: inside a field of type [User!]! they apply to User.
    type = current->Named();
  }
  type_stack_.push_back(OrNullUnless(type, type != nullptr && type->IsOutputType()));
}

void TypeInfo::EnterSelectionSet() {
  const Type* current = type();
  // Selections apply to the items of a list, so the wrappers are removed before the composite
  // check.
  const Type* named = current != nullptr ? current->Named() : nullptr;
  parent_type_stack_.push_back(OrNullUnless(named, named != nullptr && named->IsComposite()));
}

// __schema and __type exist on the query type only, __typename on every
// composite type (GraphQL specification, section 4.1).
const FieldDef* TypeInfo::FindFieldDef(const Type* parent, const std::string& name) const {
  if (name == "__schema" && parent == schema_.query_type()) return &schema_.schema_meta_field();
  if (name == "__type" && parent == schema_.query_type()) return &schema_.type_meta_field();
  if (name == "__typename" && parent->IsComposite()) return &schema_.typename_meta_field();
  // A union has no fields of its own, so apart from __typename a lookup on it ends in null.
  if (parent->kind() == TypeKind::kObject || parent->kind() == TypeKind::kInterface) {
    return parent->FindField(name);
  }
  return nullptr;
}

void TypeInfo::EnterField(const language::Field& field) {
  const Type* parent = parent_type();
  const FieldDef* definition = parent != nullptr ? FindFieldDef(parent, field.name.value) : nullptr;
  const Type* type = definition != nullptr ? definition->type : nullptr;
  // Both stacks grow together even for an unknown field; LeaveField pops both.
  field_def_stack_.push_back(definition);
  type_stack_.push_back(OrNullUnless(type, type != nullptr && type->IsOutputType()));
}

void TypeInfo::LeaveField() {
  field_def_stack_.pop_back();
  type_stack_.pop_back();
}

void TypeInfo::EnterDirective(const language::Directive& directive) {
  directive_ = schema_.FindDirective(directive.name.value);
}

void TypeInfo::EnterVariableDefinition(const language::VariableDefinition& definition) {
  // A variable may name a wrapping such as [Int!] that the schema never uses; wrappers_ is there
  // to hold such types.
  const Type* type = schema_.TypeFromAST(definition.type, wrappers_);
  input_type_stack_.push_back(OrNullUnless(type, type != nullptr && type->IsInputType()));
}

void TypeInfo::EnterArgument(const language::Argument& argument) {
  const InputValueDef* definition = nullptr;
  // The directive is asked first: while one is open, its arguments must not be matched against
  // those of the field it is attached to.
  if (directive_ != nullptr) {
    definition = directive_->FindArgument(argument.name.value);
  } else if (const FieldDef* field = field_def()) {
    definition = field->FindArgument(argument.name.value);
  }
  const Type* type = definition != nullptr ? definition->type : nullptr;
  argument_ = definition;
  default_value_stack_.push_back(DefaultOf(definition));
  input_type_stack_.push_back(OrNullUnless(type, type != nullptr && type->IsInputType()));
}

void TypeInfo::LeaveArgument() {
  argument_ = nullptr;
  default_value_stack_.pop_back();
  input_type_stack_.pop_back();
}

void TypeInfo::EnterValue(const language::Value& value) {
  if (value.kind != language::ValueKind::kList) return;
  // Non-null is dropped first, because IsList has to see the list itself. For [Int!]! the item
  // type becomes Int!.
  const Type* list = input_type() != nullptr ? input_type()->Nullable() : nullptr;
  // An expected type that is not a list is kept for the items, so a list written where Int is
  // expected has its items checked against Int.
  const Type* item = list != nullptr && list->IsList() ? list->of_type() : list;
  // List positions never have a default value.
  default_value_stack_.push_back(nullptr);
  input_type_stack_.push_back(OrNullUnless(item, item != nullptr && item->IsInputType()));
}

void TypeInfo::LeaveValue(const language::Value& value) {
  // Must test the same condition as EnterValue, or the pops would no longer match the pushes.
  if (value.kind != language::ValueKind::kList) return;
  default_value_stack_.pop_back();
  input_type_stack_.pop_back();
}

void TypeInfo::EnterObjectField(const language::ObjectField& field) {
  // Named() looks through lists too, so a single object written where a list of input objects is
  // expected still finds its fields.
  const Type* object = input_type() != nullptr ? input_type()->Named() : nullptr;
  const InputValueDef* definition = nullptr;
  if (object != nullptr && object->kind() == TypeKind::kInputObject) {
    definition = object->FindInputField(field.name.value);
  }
  const Type* type = definition != nullptr ? definition->type : nullptr;
  default_value_stack_.push_back(DefaultOf(definition));
  input_type_stack_.push_back(OrNullUnless(type, type != nullptr && type->IsInputType()));
}

void TypeInfo::LeaveObjectField() {
  default_value_stack_.pop_back();
  input_type_stack_.pop_back();
}

}  // namespace graphql::validation
