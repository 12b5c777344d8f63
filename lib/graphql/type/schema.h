// The schema object model: named types with their fields, arguments, input
// fields and enum values, the wrapping types (lists and non-null), directives,
// and the built-in scalars and introspection types (GraphQL specification,
// October 2021, sections 3 and 4).
//
// A Schema is built once from schema-language text (Schema::Parse) and is
// immutable and safe to share between threads afterwards. Types are referred
// to by `const Type*`; for a given schema, a named type and each wrapping of it
// exist once, so pointers compare by identity.
//
// Building checks that every named type is defined, that the root operation
// types exist and are object types, that arguments and input fields have input
// types and fields have output types, that object types implement their
// interfaces correctly, and that union members are object types.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/json/value.hpp>

#include "base/result.h"
#include "graphql/language/ast.h"
#include "graphql/language/parser.h"

namespace graphql {

enum class TypeKind { kScalar, kObject, kInterface, kUnion, kEnum, kInputObject, kList, kNonNull };
// "SCALAR", "OBJECT", ... as introspection's __TypeKind spells them.
const char* TypeKindName(TypeKind kind);

class Type;

// An argument of a field or directive, or a field of an input object type.
struct InputValueDef {
  std::string name;
  std::optional<std::string> description;
  const Type* type = nullptr;
  // The default as written in the schema (a constant literal), and coerced.
  std::optional<language::Value> default_value;
  std::optional<boost::json::value> coerced_default;
  std::optional<std::string> deprecation_reason;
};

struct FieldDef {
  std::string name;
  std::optional<std::string> description;
  std::vector<InputValueDef> arguments;
  const Type* type = nullptr;
  std::optional<std::string> deprecation_reason;
  // The type that declares this field (for meta fields: null).
  const Type* parent = nullptr;
  // Position in the parent's field list.
  uint32_t index = 0;

  const InputValueDef* FindArgument(std::string_view argument_name) const;
};

struct EnumValueDef {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> deprecation_reason;
};

enum class DirectiveLocation {
  kQuery,
  kMutation,
  kSubscription,
  kField,
  kFragmentDefinition,
  kFragmentSpread,
  kInlineFragment,
  kVariableDefinition,
  kSchema,
  kScalar,
  kObject,
  kFieldDefinition,
  kArgumentDefinition,
  kInterface,
  kUnion,
  kEnum,
  kEnumValue,
  kInputObject,
  kInputFieldDefinition,
};
// "QUERY", "FIELD_DEFINITION", ...
const char* DirectiveLocationName(DirectiveLocation location);
std::optional<DirectiveLocation> DirectiveLocationFromName(std::string_view name);

struct DirectiveDef {
  std::string name;  // without "@"
  std::optional<std::string> description;
  std::vector<DirectiveLocation> locations;
  std::vector<InputValueDef> arguments;
  bool repeatable = false;

  const InputValueDef* FindArgument(std::string_view argument_name) const;
  bool HasLocation(DirectiveLocation location) const;
};

class Type {
 public:
  TypeKind kind() const { return kind_; }
  // The name of a named type; empty for lists and non-null wrappers.
  const std::string& name() const { return name_; }
  const std::optional<std::string>& description() const { return description_; }
  // A scalar's @specifiedBy(url:).
  const std::optional<std::string>& specified_by_url() const { return specified_by_url_; }
  // The wrapped type of a list or non-null type; null for named types.
  const Type* of_type() const { return of_type_; }

  // Object and interface types.
  const std::vector<FieldDef>& fields() const { return fields_; }
  const FieldDef* FindField(std::string_view field_name) const;
  const std::vector<const Type*>& interfaces() const { return interfaces_; }

  // Union members, or the object types that implement an interface, in
  // definition order. Empty for other kinds.
  const std::vector<const Type*>& possible_types() const { return possible_types_; }
  bool IsPossibleType(const Type* object_type) const;

  const std::vector<EnumValueDef>& enum_values() const { return enum_values_; }
  const EnumValueDef* FindEnumValue(std::string_view value_name) const;

  const std::vector<InputValueDef>& input_fields() const { return input_fields_; }
  const InputValueDef* FindInputField(std::string_view field_name) const;

  bool IsNonNull() const { return kind_ == TypeKind::kNonNull; }
  bool IsList() const { return kind_ == TypeKind::kList; }
  bool IsNamed() const { return kind_ != TypeKind::kNonNull && kind_ != TypeKind::kList; }
  bool IsLeaf() const { return kind_ == TypeKind::kScalar || kind_ == TypeKind::kEnum; }
  bool IsComposite() const {
    return kind_ == TypeKind::kObject || kind_ == TypeKind::kInterface || kind_ == TypeKind::kUnion;
  }
  bool IsAbstract() const { return kind_ == TypeKind::kInterface || kind_ == TypeKind::kUnion; }
  // Scalars, enums, input objects and wrappings of them.
  bool IsInputType() const;
  // Everything but input objects (and wrappings of them).
  bool IsOutputType() const;
  // The innermost named type.
  const Type* Named() const;
  // Without an outer non-null wrapper.
  const Type* Nullable() const { return kind_ == TypeKind::kNonNull ? of_type_ : this; }
  // "[String!]!" as the schema language writes a type reference.
  std::string ToString() const;

 private:
  friend class Schema;
  friend class SchemaBuilder;
  friend class WrapperTypes;

  TypeKind kind_ = TypeKind::kScalar;
  std::string name_;
  std::optional<std::string> description_;
  std::optional<std::string> specified_by_url_;
  const Type* of_type_ = nullptr;
  std::vector<FieldDef> fields_;
  std::unordered_map<std::string_view, uint32_t> field_index_;
  std::vector<const Type*> interfaces_;
  std::vector<const Type*> possible_types_;
  std::vector<EnumValueDef> enum_values_;
  std::vector<InputValueDef> input_fields_;
  mutable std::atomic<const Type*> list_of_{nullptr};      // interned [this]
  mutable std::atomic<const Type*> non_null_of_{nullptr};  // interned this!
};

struct SchemaOptions {
  language::ParseOptions parse = [] {
    language::ParseOptions options;
    options.allow_empty_argument_definitions = true;  // `reset(): Boolean!`
    options.max_depth = 64;
    return options;
  }();
};

// Wrapping types that a document names and the schema does not declare
// (`[[Int!]]` as a variable's type), made on demand for the one who reads
// the document (a validation, a request) and gone with it, so that no
// request adds to the schema all requests share. Not thread-safe.
class WrapperTypes {
 public:
  WrapperTypes() = default;
  WrapperTypes(const WrapperTypes&) = delete;
  WrapperTypes& operator=(const WrapperTypes&) = delete;
  ~WrapperTypes();

  // [type] and type!, the same pointer for the same wrapping.
  const Type* ListOf(const Type* type);
  const Type* NonNullOf(const Type* type);

 private:
  const Type* Wrap(TypeKind kind, const Type* type);

  std::map<std::pair<TypeKind, const Type*>, std::unique_ptr<Type>> made_;
};

class Schema {
 public:
  // Parses schema-language text (several files may simply be joined) and
  // builds and checks the schema. The error text names what is wrong, e.g.
  // `Unknown type "Bok" in field "Query.book".`.
  static base::Result<std::shared_ptr<const Schema>> Parse(std::string_view sdl, const SchemaOptions& options = {});
  // Builds from an already parsed document of type-system definitions.
  static base::Result<std::shared_ptr<const Schema>> FromDocument(const language::Document& document);

  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;
  ~Schema();

  const Type* query_type() const { return query_; }
  const Type* mutation_type() const { return mutation_; }
  const Type* subscription_type() const { return subscription_; }
  const Type* RootType(language::OperationType operation) const;
  const std::optional<std::string>& description() const { return description_; }

  // A named type (built-in scalars and introspection types included), or null.
  const Type* FindType(std::string_view name) const;
  // Every named type: those of the schema text in definition order, then the
  // built-in scalars in use and the introspection types.
  const std::vector<const Type*>& types() const { return types_; }

  // @skip, @include, @deprecated, @specifiedBy and those the schema defines.
  const std::vector<DirectiveDef>& directives() const { return directives_; }
  const DirectiveDef* FindDirective(std::string_view name) const;

  // The type a reference of a request denotes, e.g. `[Int!]`; null when its
  // name is unknown. Wrappings the schema declares are its own; others are
  // made in `wrappers`, which must outlive every use of the result.
  const Type* TypeFromAST(const language::TypeRef& reference, WrapperTypes& wrappers) const;
  // The same, and ListOf and NonNullOf, while building: what they make stays
  // in the schema for its lifetime, so requests must not call them.
  const Type* TypeFromAST(const language::TypeRef& reference) const;
  const Type* ListOf(const Type* type) const;
  const Type* NonNullOf(const Type* type) const;
  // The wrapping types the schema holds (for tests and monitoring): those it
  // declares, and those that ListOf and NonNullOf made since.
  size_t wrapper_types() const;

  // Whether maybe_sub may be used where super is expected (non-null fits
  // nullable, lists element-wise, objects fit their interfaces and unions).
  bool IsTypeSubTypeOf(const Type* maybe_sub, const Type* super) const;
  // Whether two composite types have an object type in common.
  bool DoTypesOverlap(const Type* a, const Type* b) const;

  // The introspection meta fields `__schema`, `__type(name:)` and `__typename`.
  const FieldDef& schema_meta_field() const { return *schema_meta_field_; }
  const FieldDef& type_meta_field() const { return *type_meta_field_; }
  const FieldDef& typename_meta_field() const { return *typename_meta_field_; }

 private:
  friend class SchemaBuilder;
  Schema();

  std::optional<std::string> description_;
  const Type* query_ = nullptr;
  const Type* mutation_ = nullptr;
  const Type* subscription_ = nullptr;
  std::vector<std::unique_ptr<Type>> owned_;
  std::vector<const Type*> types_;
  std::unordered_map<std::string_view, const Type*> by_name_;
  std::vector<DirectiveDef> directives_;
  std::unique_ptr<FieldDef> schema_meta_field_;
  std::unique_ptr<FieldDef> type_meta_field_;
  std::unique_ptr<FieldDef> typename_meta_field_;
  // Wrapping types made after building (for variable types of requests).
  mutable std::mutex wrap_mutex_;
  mutable std::vector<std::unique_ptr<Type>> wrappers_;
};

}  // namespace graphql
