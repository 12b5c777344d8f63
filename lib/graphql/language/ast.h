// The syntax tree of GraphQL documents: executable definitions (operations and
// fragments) and the type-system language (schema, types, directives), after
// the GraphQL specification (October 2021), sections 2 and 3.
//
// Nodes are plain structs that own their children by value, so a Document is
// one self-contained value (it also keeps its Source alive). Every node has a
// `loc`: byte offsets into the source plus the 1-based line and column of its
// first character (columns count UTF-16 code units, as graphql-js does, so
// locations agree with the reference implementation).
//
// Alternatives are std::variant members (Selection, Definition); `Value` is one
// struct with a kind, which keeps the many value checks of validation simple.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/source.h"

namespace graphql::language {

struct Location {
  uint32_t start = 0;   // byte offset of the first character
  uint32_t end = 0;     // byte offset just after the last character
  uint32_t line = 0;    // 1-based line of `start`
  uint32_t column = 0;  // 1-based column of `start`
  SourceLocation ToSourceLocation() const { return {line, column}; }
};

// A heap-held value with value semantics (copy is deep), for recursive nodes.
template <class T>
class Box {
 public:
  Box() : ptr_(std::make_unique<T>()) {}
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

struct Name {
  std::string value;
  Location loc;
};

// ---------------------------------------------------------------------------
// Values (section 2.9) and type references (section 2.11)

enum class ValueKind { kVariable, kInt, kFloat, kString, kBoolean, kNull, kEnum, kList, kObject };

struct ObjectField;

struct Value {
  ValueKind kind = ValueKind::kNull;
  // kVariable: the variable name (without "$"); kInt/kFloat: the literal text as
  // written; kString: the decoded string; kEnum: the enum value name.
  std::string text;
  bool boolean = false;              // kBoolean
  bool block = false;                // kString written as a block string
  std::vector<Value> list;           // kList
  std::vector<ObjectField> fields;   // kObject
  Location loc;
};

struct ObjectField {
  Name name;
  Value value;
  Location loc;
};

enum class TypeRefKind { kNamed, kList, kNonNull };

// `Name`, `[T]` or `T!`. For kList and kNonNull, `of` is the wrapped type.
struct TypeRef {
  TypeRefKind kind = TypeRefKind::kNamed;
  Name name;  // kNamed only
  std::optional<Box<TypeRef>> of;
  Location loc;

  // The innermost named type.
  const Name& NamedType() const { return kind == TypeRefKind::kNamed ? name : (*of)->NamedType(); }
};

// ---------------------------------------------------------------------------
// Executable definitions (sections 2.2 to 2.8, 2.10, 2.12)

struct Argument {
  Name name;
  Value value;
  Location loc;
};

struct Directive {
  Name name;
  std::vector<Argument> arguments;
  Location loc;
};

struct Selection;

struct SelectionSet {
  std::vector<Selection> selections;
  Location loc;
};

struct Field {
  std::optional<Name> alias;
  Name name;
  std::vector<Argument> arguments;
  std::vector<Directive> directives;
  std::optional<SelectionSet> selection_set;
  Location loc;

  // The alias when given, else the field name.
  const std::string& ResponseKey() const { return alias ? alias->value : name.value; }
};

struct FragmentSpread {
  Name name;
  std::vector<Directive> directives;
  Location loc;
};

struct InlineFragment {
  std::optional<Name> type_condition;
  std::vector<Directive> directives;
  SelectionSet selection_set;
  Location loc;
};

struct Selection {
  std::variant<Field, FragmentSpread, InlineFragment> node;

  const Field* AsField() const { return std::get_if<Field>(&node); }
  const FragmentSpread* AsFragmentSpread() const { return std::get_if<FragmentSpread>(&node); }
  const InlineFragment* AsInlineFragment() const { return std::get_if<InlineFragment>(&node); }
  const Location& loc() const;
};

enum class OperationType { kQuery, kMutation, kSubscription };
// "query", "mutation" or "subscription".
const char* OperationTypeName(OperationType type);

struct VariableDefinition {
  Name variable;  // without "$"; loc covers the "$"
  TypeRef type;
  std::optional<Value> default_value;
  std::vector<Directive> directives;
  Location loc;
};

struct OperationDefinition {
  OperationType operation = OperationType::kQuery;
  std::optional<Name> name;  // absent for an anonymous operation and the `{ ... }` shorthand
  std::vector<VariableDefinition> variables;
  std::vector<Directive> directives;
  SelectionSet selection_set;
  Location loc;
};

struct FragmentDefinition {
  Name name;
  Name type_condition;
  std::vector<Directive> directives;
  SelectionSet selection_set;
  Location loc;
};

// ---------------------------------------------------------------------------
// Type-system definitions and extensions (section 3)

// Descriptions come from a string or block string before the definition, or,
// when there is none, from the `#` comment lines directly above it (each line
// without its "#" and one following space, joined with line feeds).
struct InputValueDefinition {
  std::optional<std::string> description;
  Name name;
  TypeRef type;
  std::optional<Value> default_value;
  std::vector<Directive> directives;
  Location loc;
};

struct FieldDefinition {
  std::optional<std::string> description;
  Name name;
  std::vector<InputValueDefinition> arguments;
  TypeRef type;
  std::vector<Directive> directives;
  Location loc;
};

struct EnumValueDefinition {
  std::optional<std::string> description;
  Name name;
  std::vector<Directive> directives;
  Location loc;
};

struct RootOperationTypeDefinition {
  OperationType operation = OperationType::kQuery;
  Name type;
  Location loc;
};

struct SchemaDefinition {
  bool extension = false;  // `extend schema`
  std::optional<std::string> description;
  std::vector<Directive> directives;
  std::vector<RootOperationTypeDefinition> operation_types;
  Location loc;
};

enum class TypeDefinitionKind { kScalar, kObject, kInterface, kUnion, kEnum, kInputObject };
// "scalar", "type", "interface", "union", "enum" or "input".
const char* TypeDefinitionKeyword(TypeDefinitionKind kind);

// One struct for all six kinds of named type definitions; members that do not
// apply to a kind stay empty.
struct TypeDefinition {
  TypeDefinitionKind kind = TypeDefinitionKind::kObject;
  bool extension = false;  // `extend type ...` and so on
  std::optional<std::string> description;
  Name name;
  std::vector<Name> interfaces;                    // kObject, kInterface
  std::vector<Directive> directives;
  std::vector<FieldDefinition> fields;             // kObject, kInterface
  std::vector<Name> union_members;                 // kUnion
  std::vector<EnumValueDefinition> enum_values;    // kEnum
  std::vector<InputValueDefinition> input_fields;  // kInputObject
  Location loc;
};

struct DirectiveDefinition {
  std::optional<std::string> description;
  Name name;
  std::vector<InputValueDefinition> arguments;
  bool repeatable = false;
  std::vector<Name> locations;  // e.g. "FIELD", "FRAGMENT_SPREAD"
  Location loc;
};

struct Definition {
  std::variant<OperationDefinition, FragmentDefinition, SchemaDefinition, TypeDefinition,
               DirectiveDefinition>
      node;

  const OperationDefinition* AsOperation() const { return std::get_if<OperationDefinition>(&node); }
  const FragmentDefinition* AsFragment() const { return std::get_if<FragmentDefinition>(&node); }
  const SchemaDefinition* AsSchema() const { return std::get_if<SchemaDefinition>(&node); }
  const TypeDefinition* AsType() const { return std::get_if<TypeDefinition>(&node); }
  const DirectiveDefinition* AsDirective() const { return std::get_if<DirectiveDefinition>(&node); }
  bool IsExecutable() const { return AsOperation() != nullptr || AsFragment() != nullptr; }
  const Location& loc() const;
};

struct Document {
  std::vector<Definition> definitions;
  std::shared_ptr<const Source> source;
  Location loc;
};

}  // namespace graphql::language
