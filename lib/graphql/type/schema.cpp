/*
 * Builds an immutable schema from type-system definitions and answers questions about its types.
 * Parse and FromDocument run a SchemaBuilder, which registers types by name, fills them in, links
 * them, coerces defaults and then checks the whole; if any error was recorded, no schema is
 * returned. Types are compared by address, which works because a schema makes one list and one
 * non-null wrapper for each type. After the build only the wrapper caches still change, behind a
 * mutex and atomic pointers, while WrapperTypes holds extra wrappers outside the schema.
 */
#include "graphql/type/schema.h"

#include <fmt/format.h>

#include <functional>
#include <set>

#include "graphql/language/printer.h"
#include "graphql/type/coerce.h"
#include "graphql/type/introspection_sdl.h"
#include "graphql/type/scalars.h"

namespace graphql {

using language::TypeDefinitionKind;

const char* TypeKindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::kScalar: return "SCALAR";
    case TypeKind::kObject: return "OBJECT";
    case TypeKind::kInterface: return "INTERFACE";
    case TypeKind::kUnion: return "UNION";
    case TypeKind::kEnum: return "ENUM";
    case TypeKind::kInputObject: return "INPUT_OBJECT";
    case TypeKind::kList: return "LIST";
    case TypeKind::kNonNull: return "NON_NULL";
  }
  return "SCALAR";
}

namespace {

// One table serves both directions, so a name and its location cannot drift apart. A new location
// needs an entry here to be found by name.
constexpr std::pair<DirectiveLocation, const char*> kLocationNames[] = {
    {DirectiveLocation::kQuery, "QUERY"},
    {DirectiveLocation::kMutation, "MUTATION"},
    {DirectiveLocation::kSubscription, "SUBSCRIPTION"},
    {DirectiveLocation::kField, "FIELD"},
    {DirectiveLocation::kFragmentDefinition, "FRAGMENT_DEFINITION"},
    {DirectiveLocation::kFragmentSpread, "FRAGMENT_SPREAD"},
    {DirectiveLocation::kInlineFragment, "INLINE_FRAGMENT"},
    {DirectiveLocation::kVariableDefinition, "VARIABLE_DEFINITION"},
    {DirectiveLocation::kSchema, "SCHEMA"},
    {DirectiveLocation::kScalar, "SCALAR"},
    {DirectiveLocation::kObject, "OBJECT"},
    {DirectiveLocation::kFieldDefinition, "FIELD_DEFINITION"},
    {DirectiveLocation::kArgumentDefinition, "ARGUMENT_DEFINITION"},
    {DirectiveLocation::kInterface, "INTERFACE"},
    {DirectiveLocation::kUnion, "UNION"},
    {DirectiveLocation::kEnum, "ENUM"},
    {DirectiveLocation::kEnumValue, "ENUM_VALUE"},
    {DirectiveLocation::kInputObject, "INPUT_OBJECT"},
    {DirectiveLocation::kInputFieldDefinition, "INPUT_FIELD_DEFINITION"},
};

TypeKind KindOf(TypeDefinitionKind kind) {
  switch (kind) {
    case TypeDefinitionKind::kScalar: return TypeKind::kScalar;
    case TypeDefinitionKind::kObject: return TypeKind::kObject;
    case TypeDefinitionKind::kInterface: return TypeKind::kInterface;
    case TypeDefinitionKind::kUnion: return TypeKind::kUnion;
    case TypeDefinitionKind::kEnum: return TypeKind::kEnum;
    case TypeDefinitionKind::kInputObject: return TypeKind::kInputObject;
  }
  return TypeKind::kScalar;
}

// Gives the place where a directive sits when it is applied to a definition of this kind; FillType
// passes the result to CheckDirectives.
DirectiveLocation LocationOfDefinition(TypeDefinitionKind kind) {
  switch (kind) {
    case TypeDefinitionKind::kScalar: return DirectiveLocation::kScalar;
    case TypeDefinitionKind::kObject: return DirectiveLocation::kObject;
    case TypeDefinitionKind::kInterface: return DirectiveLocation::kInterface;
    case TypeDefinitionKind::kUnion: return DirectiveLocation::kUnion;
    case TypeDefinitionKind::kEnum: return DirectiveLocation::kEnum;
    case TypeDefinitionKind::kInputObject: return DirectiveLocation::kInputObject;
  }
  return DirectiveLocation::kObject;
}

}  // namespace

const char* DirectiveLocationName(DirectiveLocation location) {
  for (const auto& [value, name] : kLocationNames)
    if (value == location) return name;
  return "FIELD";
}

// The match is exact and case-sensitive. An unknown name gives nullopt, which equals no location
// when CheckDirectives compares the two.
std::optional<DirectiveLocation> DirectiveLocationFromName(std::string_view name) {
  for (const auto& [value, text] : kLocationNames)
    if (text == name) return value;
  return std::nullopt;
}

// Returns a pointer into the argument vector, so it is good only while that vector is not changed.
const InputValueDef* FieldDef::FindArgument(std::string_view argument_name) const {
  for (const InputValueDef& argument : arguments)
    if (argument.name == argument_name) return &argument;
  return nullptr;
}

const InputValueDef* DirectiveDef::FindArgument(std::string_view argument_name) const {
  for (const InputValueDef& argument : arguments)
    if (argument.name == argument_name) return &argument;
  return nullptr;
}

bool DirectiveDef::HasLocation(DirectiveLocation location) const {
  for (DirectiveLocation candidate : locations)
    if (candidate == location) return true;
  return false;
}

// Works only after BuildIndexes has run; until then the index is empty and every name gives null.
// The index stores positions in fields_, not pointers.
const FieldDef* Type::FindField(std::string_view field_name) const {
  auto found = field_index_.find(field_name);
  return found == field_index_.end() ? nullptr : &fields_[found->second];
}

// For a union the list comes from its members, for an interface from LinkPossibleTypes. FillType
// also uses this to notice a union member named twice.
bool Type::IsPossibleType(const Type* object_type) const {
  for (const Type* candidate : possible_types_)
    if (candidate == object_type) return true;
  return false;
}

// Names of another length or first letter are skipped without a full comparison. The empty test
// comes before value_name[0], since an empty view has no first byte to read.
const EnumValueDef* Type::FindEnumValue(std::string_view value_name) const {
  // Sizes and first bytes first: this runs for every enum value answered.
  for (const EnumValueDef& value : enum_values_)
    if (value.name.size() == value_name.size() && (value_name.empty() || value.name[0] == value_name[0]) &&
        value.name == value_name)
      return &value;
  return nullptr;
}

const InputValueDef* Type::FindInputField(std::string_view field_name) const {
  for (const InputValueDef& field : input_fields_)
    if (field.name == field_name) return &field;
  return nullptr;
}

// Wrappers do not matter: [Color!]! is an input type if Color is one. Scalars and enums are both
// input and output types.
bool Type::IsInputType() const {
  const Type* named = Named();
  return named->kind_ == TypeKind::kScalar || named->kind_ == TypeKind::kEnum ||
         named->kind_ == TypeKind::kInputObject;
}

bool Type::IsOutputType() const { return Named()->kind_ != TypeKind::kInputObject; }

// Follows of_type_ down to the type that has none, so a type without wrappers returns itself.
const Type* Type::Named() const {
  const Type* type = this;
  while (type->of_type_ != nullptr) type = type->of_type_;
  return type;
}

// Wrappers have no name of their own and are spelled from the inside out: Int, Int!, [Int!],
// [Int!]!.
std::string Type::ToString() const {
  switch (kind_) {
    case TypeKind::kList: return "[" + of_type_->ToString() + "]";
    case TypeKind::kNonNull: return of_type_->ToString() + "!";
    default: return name_;
  }
}

// Builds a Schema from type-system definitions and checks it.
class SchemaBuilder {
 public:
  // Keeps only a reference, so the schema must outlive the builder.
  explicit SchemaBuilder(Schema& schema) : schema_(schema) {}

  // The order of the steps matters. All names are registered before any type is filled, because a
  // field may refer to a type defined later. Links and indexes come before the checks that read
  // them. Each early return stops the next steps from working on types that are missing or
  // incomplete.
  base::Status Build(const language::Document& user) {
    auto builtins = language::Parse(detail::kIntrospectionSDL);
    if (!builtins) return base::Fail("introspection types: " + builtins.error().message);
    // Moved into the member before anything is collected, because the builder keeps pointers into
    // this document until it is done.
    introspection_ = std::move(*builtins);
    // The user's types go first, so a user type named like a built-in is found and reported when
    // the built-ins are collected. Directives go the other way round, which puts the error on the
    // user's definition.
    CollectTypes(user, false);
    CollectTypes(introspection_, true);
    CollectDirectives(introspection_);
    CollectDirectives(user);
    if (!errors_.empty()) return Failure();
    for (auto& [type, definitions] : definitions_) FillType(*type, definitions);
    for (auto& directive : pending_directives_) FillDirective(directive.first, *directive.second);
    SetRootTypes(user);
    // Unknown types have left null pointers in the fields by now; stopping here keeps them away
    // from the steps below.
    if (!errors_.empty()) return Failure();
    LinkPossibleTypes();
    DropUnusedScalars();
    BuildIndexes();
    CoerceDefaults();
    MakeMetaFields();
    Check();
    if (!errors_.empty()) return Failure();
    return base::Ok();
  }

 private:
  // Joins the messages with "; ", so one failed build reports all the problems found up to that
  // stage.
  base::Status Failure() const {
    std::string text;
    for (const std::string& error : errors_) text += (text.empty() ? "" : "; ") + error;
    return base::Fail(text);
  }

  // The same text is kept once. Several steps can meet the same problem, and a repeat would only
  // lengthen the message.
  void Error(std::string text) {
    if (std::find(errors_.begin(), errors_.end(), text) == errors_.end()) errors_.push_back(std::move(text));
  }

  // --- collecting definitions ----------------------------------------------

  void CollectTypes(const language::Document& document, bool internal) {
    for (const language::Definition& definition : document.definitions) {
      if (const auto* type_definition = definition.AsType()) {
        if (type_definition->extension) continue;
        const std::string& name = type_definition->name.value;
        if (!internal && name.starts_with("__"))
          Error(fmt::format("Name \"{}\" must not begin with \"__\", which is reserved by GraphQL introspection.",
                            name));
        // The second definition is reported and dropped; its fields are not merged into the first.
        if (schema_.by_name_.contains(name)) {
          Error(internal || IsBuiltInScalar(name)
                    ? fmt::format("Type \"{}\" already exists in the schema. It cannot also be defined in this type "
                                  "definition.",
                                  name)
                    : fmt::format("There can be only one type named \"{}\".", name));
          continue;
        }
        auto type = std::make_unique<Type>();
        type->kind_ = KindOf(type_definition->kind);
        type->name_ = name;
        type->description_ = type_definition->description;
        // The plain pointer is taken before ownership moves to owned_. Each Type lives in its own
        // allocation, so its address stays the same while the vectors grow.
        Type* raw = type.get();
        schema_.owned_.push_back(std::move(type));
        schema_.types_.push_back(raw);
        schema_.by_name_.emplace(raw->name_, raw);
        // The definition comes first in the list and matching extensions are added behind it. The
        // pointers lead into the document, which must therefore stay alive until Build returns.
        definitions_.push_back({raw, {type_definition}});
      } else if (definition.AsOperation() != nullptr || definition.AsFragment() != nullptr) {
        // Only operations and fragments are refused. Directive and schema definitions pass
        // silently, as other steps pick them up.
        Error("A schema holds only type-system definitions; found an operation or fragment at line " +
              std::to_string(definition.loc().line) + ".");
      }
    }
    for (const language::Definition& definition : document.definitions) {
      const auto* extension = definition.AsType();
      if (extension == nullptr || !extension->extension) continue;
      bool found = false;
      // While the user's document is being collected, only user types are in this list, because
      // the built-ins are not registered yet.
      for (auto& [type, definitions] : definitions_) {
        if (type->name_ != extension->name.value) continue;
        found = true;
        // An extension must be of the same kind as its type: `extend enum` on an object type is an
        // error and adds nothing.
        if (KindOf(extension->kind) != type->kind_)
          Error(fmt::format("Cannot extend non-{} type \"{}\".", language::TypeDefinitionKeyword(extension->kind),
                            type->name_));
        else
          definitions.push_back(extension);
      }
      if (!found)
        Error(fmt::format("Cannot extend type \"{}\" because it is not defined.", extension->name.value));
    }
  }

  // Stores a pointer to each definition under its name and keeps the first one when a name
  // repeats. The arguments are not built here, since their types may not all be registered yet.
  void CollectDirectives(const language::Document& document) {
    for (const language::Definition& definition : document.definitions) {
      const auto* directive = definition.AsDirective();
      if (directive == nullptr) continue;
      bool duplicate = false;
      for (const auto& [name, existing] : pending_directives_)
        if (name == directive->name.value) duplicate = true;
      if (duplicate) {
        Error(fmt::format("Directive \"@{}\" already exists in the schema. It cannot be redefined.",
                          directive->name.value));
        continue;
      }
      pending_directives_.push_back({directive->name.value, directive});
    }
  }

  // --- filling types ---------------------------------------------------------

  const Type* Reference(const language::TypeRef& reference, const std::string& where) {
    const Type* type = schema_.TypeFromAST(reference);
    if (type == nullptr) Error(fmt::format("Unknown type \"{}\" in {}.", reference.NamedType().value, where));
    return type;
  }

  std::optional<std::string> Deprecation(const std::vector<language::Directive>& directives) {
    for (const language::Directive& directive : directives) {
      if (directive.name.value != "deprecated") continue;
      // A reason that is missing or not a string falls back to the standard text below, so a
      // deprecated element has a reason in any case.
      for (const language::Argument& argument : directive.arguments)
        if (argument.name.value == "reason" && argument.value.kind == language::ValueKind::kString)
          return argument.value.text;
      return std::string("No longer supported");
    }
    return std::nullopt;
  }

  // Has no fallback, unlike Deprecation: without a string `url` the result is nullopt, and
  // FillType leaves the earlier URL alone.
  std::optional<std::string> SpecifiedByURL(const std::vector<language::Directive>& directives) {
    for (const language::Directive& directive : directives) {
      if (directive.name.value != "specifiedBy") continue;
      for (const language::Argument& argument : directive.arguments)
        if (argument.name.value == "url" && argument.value.kind == language::ValueKind::kString)
          return argument.value.text;
    }
    return std::nullopt;
  }

  // Looks directives up in pending_directives_, so both documents' directives must be collected
  // before a type is filled.
  void CheckDirectives(const std::vector<language::Directive>& directives, DirectiveLocation location,
                       const std::string& where) {
    std::set<std::string> seen;
    for (const language::Directive& applied : directives) {
      const language::DirectiveDefinition* definition = nullptr;
      for (const auto& [name, candidate] : pending_directives_)
        if (name == applied.name.value) definition = candidate;
      if (definition == nullptr) {
        Error(fmt::format("Unknown directive \"@{}\" on {}.", applied.name.value, where));
        // Without a definition there is no list of locations and no repeatable flag to check
        // against.
        continue;
      }
      bool allowed = false;
      for (const language::Name& name : definition->locations)
        if (DirectiveLocationFromName(name.value) == location) allowed = true;
      if (!allowed)
        Error(fmt::format("Directive \"@{}\" may not be used on {} ({}).", applied.name.value,
                          DirectiveLocationName(location), where));
      // insert().second is false when the name is already in the set, so the second use is the
      // first one reported. Repeatable directives do not enter the set at all.
      if (!definition->repeatable && !seen.insert(applied.name.value).second)
        Error(fmt::format("The directive \"@{}\" can only be used once at this location ({}).", applied.name.value,
                          where));
    }
  }

  // Keeps the default as the literal that was written. coerced_default stays empty until
  // CoerceDefaults, because the input type it depends on may not be filled yet.
  InputValueDef MakeInputValue(const language::InputValueDefinition& definition, const std::string& where,
                               DirectiveLocation location) {
    InputValueDef value;
    value.name = definition.name.value;
    value.description = definition.description;
    value.type = Reference(definition.type, where);
    value.default_value = definition.default_value;
    value.deprecation_reason = Deprecation(definition.directives);
    CheckDirectives(definition.directives, location, where);
    return value;
  }

  std::vector<InputValueDef> MakeArguments(const std::vector<language::InputValueDefinition>& definitions,
                                           const std::string& owner) {
    std::vector<InputValueDef> out;
    std::set<std::string> seen;
    for (const language::InputValueDefinition& definition : definitions) {
      // The owner is a field such as Query.user or a directive such as @skip, so messages read
      // `argument "Query.user(id:)"`.
      std::string where = fmt::format("argument \"{}({}:)\"", owner, definition.name.value);
      if (!seen.insert(definition.name.value).second) {
        Error(fmt::format("Argument \"{}({}:)\" can only be defined once.", owner, definition.name.value));
        // A repeated argument is not added, so lookups by name find the first one.
        continue;
      }
      out.push_back(MakeInputValue(definition, where, DirectiveLocation::kArgumentDefinition));
    }
    return out;
  }

  // Merges a definition and its extensions into one type, in that order. The type's name must be
  // registered already, and so must the names it refers to.
  void FillType(Type& type, const std::vector<const language::TypeDefinition*>& definitions) {
    // Declared outside the loop, so a field repeated by an extension is caught as well as one
    // repeated in the same block.
    std::set<std::string> seen;
    for (const language::TypeDefinition* definition : definitions) {
      std::string where = fmt::format("type \"{}\"", type.name_);
      CheckDirectives(definition->directives, LocationOfDefinition(definition->kind), where);
      // An extension's URL replaces the definition's, as in graphql-js.
      if (auto url = SpecifiedByURL(definition->directives)) type.specified_by_url_ = std::move(url);
      for (const language::Name& name : definition->interfaces) {
        const Type* interface = schema_.FindType(name.value);
        if (interface == nullptr) {
          Error(fmt::format("Unknown type \"{}\" in the interfaces of \"{}\".", name.value, type.name_));
          continue;
        }
        // Pointers can be compared because each name has one Type. The same interface is also
        // refused when an extension lists it again.
        if (std::find(type.interfaces_.begin(), type.interfaces_.end(), interface) != type.interfaces_.end()) {
          Error(fmt::format("Type {} can only implement {} once.", type.name_, name.value));
          continue;
        }
        type.interfaces_.push_back(interface);
      }
      for (const language::FieldDefinition& field_definition : definition->fields) {
        std::string field_name = type.name_ + "." + field_definition.name.value;
        if (!seen.insert(field_definition.name.value).second) {
          Error(fmt::format("Field \"{}\" can only be defined once.", field_name));
          continue;
        }
        FieldDef field;
        field.name = field_definition.name.value;
        field.description = field_definition.description;
        field.arguments = MakeArguments(field_definition.arguments, field_name);
        field.type = Reference(field_definition.type, "field \"" + field_name + "\"");
        field.deprecation_reason = Deprecation(field_definition.directives);
        // The address of the type is stable, since the schema holds it through its own pointer.
        field.parent = &type;
        // Taken before the push, so it equals the field's position in fields_. The first field
        // gets 0, and extension fields continue the count.
        field.index = static_cast<uint32_t>(type.fields_.size());
        CheckDirectives(field_definition.directives, DirectiveLocation::kFieldDefinition,
                        "field \"" + field_name + "\"");
        type.fields_.push_back(std::move(field));
      }
      for (const language::Name& name : definition->union_members) {
        const Type* member = schema_.FindType(name.value);
        if (member == nullptr) {
          Error(fmt::format("Unknown type \"{}\" in union \"{}\".", name.value, type.name_));
          continue;
        }
        if (type.IsPossibleType(member)) {
          Error(fmt::format("Union type {} can only include type {} once.", type.name_, name.value));
          continue;
        }
        // Only unions gain members here. That a member is an object type is checked later, when
        // all kinds are known to be in place.
        type.possible_types_.push_back(member);
      }
      for (const language::EnumValueDefinition& value_definition : definition->enum_values) {
        std::string value_name = type.name_ + "." + value_definition.name.value;
        if (!seen.insert(value_definition.name.value).second) {
          Error(fmt::format("Enum value \"{}\" can only be defined once.", value_name));
          continue;
        }
        CheckDirectives(value_definition.directives, DirectiveLocation::kEnumValue,
                        "enum value \"" + value_name + "\"");
        type.enum_values_.push_back(EnumValueDef{value_definition.name.value, value_definition.description,
                                                 Deprecation(value_definition.directives)});
      }
      for (const language::InputValueDefinition& field_definition : definition->input_fields) {
        std::string field_name = type.name_ + "." + field_definition.name.value;
        if (!seen.insert(field_definition.name.value).second) {
          Error(fmt::format("Field \"{}\" can only be defined once.", field_name));
          continue;
        }
        type.input_fields_.push_back(MakeInputValue(field_definition, "input field \"" + field_name + "\"",
                                                    DirectiveLocation::kInputFieldDefinition));
      }
    }
  }

  void FillDirective(const std::string& name, const language::DirectiveDefinition& definition) {
    DirectiveDef directive;
    directive.name = name;
    directive.description = definition.description;
    directive.repeatable = definition.repeatable;
    for (const language::Name& location : definition.locations)
      if (auto value = DirectiveLocationFromName(location.value)) directive.locations.push_back(*value);
    // The owner gets the at sign so that messages can tell a directive's argument from a field's.
    directive.arguments = MakeArguments(definition.arguments, "@" + name);
    schema_.directives_.push_back(std::move(directive));
  }

  // Finds the root types from the user's document alone. Whether they are object types is left to
  // Check.
  void SetRootTypes(const language::Document& user) {
    const language::SchemaDefinition* schema_definition = nullptr;
    std::vector<const language::SchemaDefinition*> extensions;
    for (const language::Definition& definition : user.definitions) {
      const auto* schema = definition.AsSchema();
      if (schema == nullptr) continue;
      if (schema->extension) {
        extensions.push_back(schema);
      } else if (schema_definition != nullptr) {
        Error("Must provide only one schema definition.");
      } else {
        schema_definition = schema;
      }
    }
    // Without a schema block the roots are found by their usual names. One that does not exist
    // stays null, which Check refuses for the query type but not for the other two.
    if (schema_definition == nullptr && extensions.empty()) {
      schema_.query_ = schema_.FindType("Query");
      schema_.mutation_ = schema_.FindType("Mutation");
      schema_.subscription_ = schema_.FindType("Subscription");
      return;
    }
    std::vector<const language::SchemaDefinition*> all;
    if (schema_definition != nullptr) {
      all.push_back(schema_definition);
      schema_.description_ = schema_definition->description;
    }
    // The definition goes first, so a root that an extension sets again is reported as already
    // defined.
    all.insert(all.end(), extensions.begin(), extensions.end());
    for (const language::SchemaDefinition* schema : all) {
      CheckDirectives(schema->directives, DirectiveLocation::kSchema, "the schema");
      for (const language::RootOperationTypeDefinition& root : schema->operation_types) {
        const Type* type = schema_.FindType(root.type.value);
        if (type == nullptr) {
          Error(fmt::format("Unknown type \"{}\" for the {} root type.", root.type.value,
                            language::OperationTypeName(root.operation)));
          continue;
        }
        // Points at the member to be set, so the duplicate test and the assignment are written
        // once for all three operations.
        const Type** slot = root.operation == language::OperationType::kQuery      ? &schema_.query_
                            : root.operation == language::OperationType::kMutation ? &schema_.mutation_
                                                                                   : &schema_.subscription_;
        if (*slot != nullptr)
          Error(fmt::format("Type for {} already defined in the schema. It cannot be redefined.",
                            language::OperationTypeName(root.operation)));
        *slot = type;
      }
    }
  }

  // Completes the interfaces from the other side: each object type is added to the interfaces it
  // lists. For unions FillType has already done this.
  void LinkPossibleTypes() {
    for (const Type* type : schema_.types_) {
      if (type->kind_ != TypeKind::kObject && type->kind_ != TypeKind::kInterface) continue;
      for (const Type* interface : type->interfaces_) {
        // A type named after `implements` that is no interface is passed over here and reported by
        // CheckImplements. An interface that implements another is not a possible type, since no
        // value has an interface as its concrete type.
        if (interface->kind_ != TypeKind::kInterface || type->kind_ != TypeKind::kObject) continue;
        // The interface is reached through a const pointer, but the object itself was created
        // non-const by CollectTypes, so the cast is allowed.
        const_cast<Type*>(interface)->possible_types_.push_back(type);
      }
    }
  }

  // Built-in scalars that nothing refers to are not part of the schema (as in
  // graphql-js: a query naming `Float` in a schema without it is refused).
  void DropUnusedScalars() {
    std::set<const Type*> used;
    // Removes the wrappers first, so a field of type [Int!]! marks Int as used.
    auto use = [&](const Type* type) {
      if (type != nullptr) used.insert(type->Named());
    };
    // The introspection types are in this list too, so the scalars they refer to count as used.
    for (const Type* type : schema_.types_) {
      for (const FieldDef& field : type->fields_) {
        use(field.type);
        for (const InputValueDef& argument : field.arguments) use(argument.type);
      }
      for (const InputValueDef& field : type->input_fields_) use(field.type);
    }
    for (const DirectiveDef& directive : schema_.directives_)
      for (const InputValueDef& argument : directive.arguments) use(argument.type);
    // The scalar leaves the list and the name table but stays in owned_, so a pointer taken
    // earlier does not dangle. FindType returns null for it from now on.
    std::erase_if(schema_.types_, [&](const Type* type) {
      if (type->kind_ != TypeKind::kScalar || !IsBuiltInScalar(type->name_) || used.contains(type)) return false;
      schema_.by_name_.erase(type->name_);
      return true;
    });
  }

  // Must run after the last field is added, since the index holds positions. CheckImplements needs
  // it for FindField.
  void BuildIndexes() {
    for (const auto& owned : schema_.owned_) {
      owned->field_index_.clear();
      for (uint32_t i = 0; i < owned->fields_.size(); ++i) owned->field_index_.emplace(owned->fields_[i].name, i);
    }
  }

  void CoerceDefault(InputValueDef& value, const std::string& where) {
    // No default and a default of null are different: without a literal nothing is stored, while
    // `= null` on a nullable type stores a JSON null that counts as a default.
    if (!value.default_value || value.type == nullptr) return;
    // No variables are passed, so a default that refers to one where a value is needed is not
    // valid.
    std::optional<boost::json::value> coerced = ValueFromAST(*value.type, *value.default_value, nullptr);
    if (!coerced) {
      Error(fmt::format("The default value of {} is not a valid {}: {}.", where, value.type->ToString(),
                        language::Print(*value.default_value)));
      return;
    }
    value.coerced_default = std::move(*coerced);
  }

  void CoerceDefaults() {
    // Input object fields first: argument defaults may rely on their defaults.
    for (const auto& owned : schema_.owned_)
      for (InputValueDef& field : owned->input_fields_)
        CoerceDefault(field, fmt::format("input field \"{}.{}\"", owned->name_, field.name));
    for (const auto& owned : schema_.owned_)
      for (FieldDef& field : owned->fields_)
        for (InputValueDef& argument : field.arguments)
          CoerceDefault(argument, fmt::format("argument \"{}.{}({}:)\"", owned->name_, field.name, argument.name));
    for (DirectiveDef& directive : schema_.directives_)
      for (InputValueDef& argument : directive.arguments)
        CoerceDefault(argument, fmt::format("argument \"@{}({}:)\"", directive.name, argument.name));
  }

  // These fields belong to no type's field list and are held by the schema itself. NonNullOf reads
  // its argument, so __Schema and String must still be registered at this point.
  void MakeMetaFields() {
    auto make = [&](std::string name, std::string description, const Type* type) {
      auto field = std::make_unique<FieldDef>();
      field->name = std::move(name);
      field->description = std::move(description);
      field->type = type;
      return field;
    };
    schema_.schema_meta_field_ = make("__schema", "Access the current type schema of this server.",
                                      schema_.NonNullOf(schema_.FindType("__Schema")));
    schema_.type_meta_field_ =
        make("__type", "Request the type information of a single type.", schema_.FindType("__Type"));
    // __type(name: String!) is the only one of the three that takes an argument. It is non-null
    // and has no default, so a query has to give it.
    InputValueDef name_argument;
    name_argument.name = "name";
    name_argument.type = schema_.NonNullOf(schema_.FindType("String"));
    schema_.type_meta_field_->arguments.push_back(std::move(name_argument));
    schema_.typename_meta_field_ = make("__typename", "The name of the current Object type at runtime.",
                                        schema_.NonNullOf(schema_.FindType("String")));
  }

  // --- checks (after graphql-js's validateSchema) ----------------------------

  void Check() {
    if (schema_.query_ == nullptr)
      Error("Query root type must be provided.");
    else if (schema_.query_->kind_ != TypeKind::kObject)
      Error(fmt::format("Query root type must be Object type, it cannot be {}.", schema_.query_->name_));
    if (schema_.mutation_ != nullptr && schema_.mutation_->kind_ != TypeKind::kObject)
      Error(fmt::format("Mutation root type must be Object type if provided, it cannot be {}.",
                        schema_.mutation_->name_));
    if (schema_.subscription_ != nullptr && schema_.subscription_->kind_ != TypeKind::kObject)
      Error(fmt::format("Subscription root type must be Object type if provided, it cannot be {}.",
                        schema_.subscription_->name_));
    for (const Type* type : schema_.types_) {
      switch (type->kind_) {
        case TypeKind::kObject:
        case TypeKind::kInterface:
          CheckFields(*type);
          // Checks each interface separately, with the type's fields on one side and the
          // interface's on the other.
          for (const Type* interface : type->interfaces_) CheckImplements(*type, *interface);
          break;
        case TypeKind::kUnion:
          // An empty union can parse, for example when its members are expected from an extension
          // that is not there, so it has to be tested after merging.
          if (type->possible_types_.empty())
            Error(fmt::format("Union type {} must define one or more member types.", type->name_));
          for (const Type* member : type->possible_types_)
            if (member->kind_ != TypeKind::kObject)
              Error(fmt::format("Union type {} can only include Object types, it cannot include {}.", type->name_,
                                member->name_));
          break;
        case TypeKind::kEnum:
          if (type->enum_values_.empty())
            Error(fmt::format("Enum type {} must define one or more values.", type->name_));
          // These three words are read as a boolean or null in a literal, so an enum value with
          // such a name could not be written.
          for (const EnumValueDef& value : type->enum_values_)
            if (value.name == "true" || value.name == "false" || value.name == "null")
              Error(fmt::format("Enum type {} cannot include value: {}.", type->name_, value.name));
          break;
        case TypeKind::kInputObject:
          if (type->input_fields_.empty())
            Error(fmt::format("Input Object type {} must define one or more fields.", type->name_));
          for (const InputValueDef& field : type->input_fields_)
            if (field.type != nullptr && !field.type->IsInputType())
              Error(fmt::format("The type of {}.{} must be Input Type but got: {}.", type->name_, field.name,
                                field.type->ToString()));
          CheckInputCycles(*type);
          break;
        default:
          break;
      }
    }
  }

  void CheckFields(const Type& type) {
    if (type.fields_.empty()) Error(fmt::format("Type {} must define one or more fields.", type.name_));
    for (const FieldDef& field : type.fields_) {
      // The introspection types own the reserved names, so only fields of other types are held to
      // the rule.
      if (!type.name_.starts_with("__") && field.name.starts_with("__"))
        Error(fmt::format("Name \"{}\" must not begin with \"__\", which is reserved by GraphQL introspection.",
                          field.name));
      // The test sees through wrappers: a field of type [Filter!] is refused if Filter is an input
      // object.
      if (field.type != nullptr && !field.type->IsOutputType())
        Error(fmt::format("The type of {}.{} must be Output Type but got: {}.", type.name_, field.name,
                          field.type->ToString()));
      for (const InputValueDef& argument : field.arguments)
        if (argument.type != nullptr && !argument.type->IsInputType())
          Error(fmt::format("The type of {}.{}({}:) must be Input Type but got: {}.", type.name_, field.name,
                            argument.name, argument.type->ToString()));
    }
  }

  // Lets a type promise more than its interface but not less: field types may be narrower,
  // arguments must match, and added arguments must be optional.
  void CheckImplements(const Type& type, const Type& interface) {
    if (interface.kind_ != TypeKind::kInterface) {
      Error(fmt::format("Type {} must only implement Interface types, it cannot implement {}.", type.name_,
                        interface.name_));
      return;
    }
    // Returns at once, because comparing a type with itself would find no further problem.
    if (&type == &interface) {
      Error(fmt::format("Type {} cannot implement itself because it would create a circular reference.",
                        type.name_));
      return;
    }
    // Interfaces are not inherited silently. If Image implements Resource and Resource implements
    // Node, Image must list Node as well.
    for (const Type* transitive : interface.interfaces_)
      if (std::find(type.interfaces_.begin(), type.interfaces_.end(), transitive) == type.interfaces_.end())
        Error(fmt::format("Type {} must implement {} because it is implemented by {}.", type.name_,
                          transitive->name_, interface.name_));
    for (const FieldDef& expected : interface.fields_) {
      const FieldDef* actual = type.FindField(expected.name);
      if (actual == nullptr) {
        Error(fmt::format("Interface field {}.{} expected but {} does not provide it.", interface.name_,
                          expected.name, type.name_));
        continue;
      }
      // A narrower type is accepted: if the interface says `owner: Node`, then `owner: User!` fits
      // when User implements Node. A nullable type where the interface promises non-null does not.
      if (expected.type != nullptr && actual->type != nullptr && !schema_.IsTypeSubTypeOf(actual->type, expected.type))
        Error(fmt::format("Interface field {}.{} expects type {} but {}.{} is type {}.", interface.name_,
                          expected.name, expected.type->ToString(), type.name_, actual->name,
                          actual->type->ToString()));
      for (const InputValueDef& argument : expected.arguments) {
        const InputValueDef* given = actual->FindArgument(argument.name);
        if (given == nullptr) {
          Error(fmt::format("Interface field argument {}.{}({}:) expected but {}.{} does not provide it.",
                            interface.name_, expected.name, argument.name, type.name_, actual->name));
          continue;
        }
        // Argument types must be identical, not just compatible. Comparing addresses is enough,
        // because String! written twice gives the same wrapper.
        if (argument.type != given->type && argument.type != nullptr && given->type != nullptr)
          Error(fmt::format("Interface field argument {}.{}({}:) expects type {} but {}.{}({}:) is type {}.",
                            interface.name_, expected.name, argument.name, argument.type->ToString(), type.name_,
                            actual->name, argument.name, given->type->ToString()));
      }
      // A query written against the interface cannot know the added argument, so it must be
      // nullable or have a default.
      for (const InputValueDef& argument : actual->arguments)
        if (expected.FindArgument(argument.name) == nullptr && argument.type != nullptr &&
            argument.type->IsNonNull() && !argument.default_value)
          Error(fmt::format(
              "Object field {}.{} includes required argument {} that is missing from the Interface field {}.{}.",
              type.name_, actual->name, argument.name, interface.name_, expected.name));
    }
  }

  // Input objects that require themselves through non-null fields can never be given.
  void CheckInputCycles(const Type& start) {
    std::vector<std::string> path;
    // Types are not taken out again, so each is entered once per start. That ends the walk on a
    // loop that does not pass through the start; such a loop is reported when Check starts at one
    // of its own types.
    std::set<const Type*> visiting;
    std::function<void(const Type&)> visit = [&](const Type& type) {
      visiting.insert(&type);
      for (const InputValueDef& field : type.input_fields_) {
        // A nullable field breaks the chain, because null can end it. So does a list: [A!]! is
        // non-null, but its inner type is a list, which may be empty.
        if (field.type == nullptr || !field.type->IsNonNull()) continue;
        const Type* inner = field.type->of_type();
        if (inner->kind_ != TypeKind::kInputObject) continue;
        path.push_back(field.name);
        if (inner == &start) {
          std::string joined;
          for (const std::string& step : path) joined += (joined.empty() ? "" : ".") + step;
          Error(fmt::format(
              "Cannot reference Input Object \"{}\" within itself through a series of non-null fields: \"{}\".",
              start.name_, joined));
        } else if (!visiting.contains(inner)) {
          visit(*inner);
        }
        // Undoes the push whichever branch ran, so the next field starts from the same path.
        path.pop_back();
      }
    };
    visit(start);
  }

  Schema& schema_;
  // Has to live as long as the builder, because the two lists below point into it.
  language::Document introspection_;
  // Each registered type with its definition and extensions. FillType reads it once all names are
  // known.
  std::vector<std::pair<Type*, std::vector<const language::TypeDefinition*>>> definitions_;
  // Kept in the order found. It is also the table CheckDirectives searches, so it stays in use
  // after the directives are filled.
  std::vector<std::pair<std::string, const language::DirectiveDefinition*>> pending_directives_;
  std::vector<std::string> errors_;
};

Schema::Schema() = default;
Schema::~Schema() = default;

base::Result<std::shared_ptr<const Schema>> Schema::Parse(std::string_view sdl, const SchemaOptions& options) {
  auto document = language::Parse(sdl, options.parse);
  if (!document) {
    const GraphQLError& error = document.error();
    std::string where;
    if (!error.locations.empty())
      where = fmt::format(" (line {}, column {})", error.locations[0].line, error.locations[0].column);
    return base::Fail(error.message + where);
  }
  return FromDocument(*document);
}

base::Result<std::shared_ptr<const Schema>> Schema::FromDocument(const language::Document& document) {
  std::shared_ptr<Schema> schema(new Schema());
  SchemaBuilder builder(*schema);
  // On failure the half-built schema is released with the pointer, so a caller cannot get hold of
  // it.
  if (auto built = builder.Build(document); !built) return base::Fail(built.error());
  // The pointer becomes const here, and readers can then share the schema.
  return std::shared_ptr<const Schema>(std::move(schema));
}

// Null means that the schema does not offer the operation. A finished schema has a query type,
// since Check insists on it.
const Type* Schema::RootType(language::OperationType operation) const {
  switch (operation) {
    case language::OperationType::kQuery: return query_;
    case language::OperationType::kMutation: return mutation_;
    case language::OperationType::kSubscription: return subscription_;
  }
  return nullptr;
}

// Finds named types only; wrappers are not in the table, and neither are the built-in scalars that
// were dropped as unused.
const Type* Schema::FindType(std::string_view name) const {
  auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second;
}

const DirectiveDef* Schema::FindDirective(std::string_view name) const {
  for (const DirectiveDef& directive : directives_)
    if (directive.name == name) return &directive;
  return nullptr;
}

// Resolves the innermost name first and wraps it on the way back, so an unknown name makes the
// whole result null. Wrappers made here stay in the schema for its lifetime.
const Type* Schema::TypeFromAST(const language::TypeRef& reference) const {
  switch (reference.kind) {
    case language::TypeRefKind::kNamed: return FindType(reference.name.value);
    case language::TypeRefKind::kList: {
      const Type* inner = TypeFromAST(**reference.of);
      return inner == nullptr ? nullptr : ListOf(inner);
    }
    case language::TypeRefKind::kNonNull: {
      const Type* inner = TypeFromAST(**reference.of);
      return inner == nullptr ? nullptr : NonNullOf(inner);
    }
  }
  return nullptr;
}

// Gives the same answer without adding to the schema: wrappers it does not have yet go into
// `wrappers` and end with that object. Use it where the written types are unbounded, so that a
// shared schema does not grow.
const Type* Schema::TypeFromAST(const language::TypeRef& reference, WrapperTypes& wrappers) const {
  switch (reference.kind) {
    case language::TypeRefKind::kNamed: return FindType(reference.name.value);
    case language::TypeRefKind::kList: {
      const Type* inner = TypeFromAST(**reference.of, wrappers);
      if (inner == nullptr) return nullptr;
      // The schema's own wrapper is preferred, so the result has the same address as the type of a
      // declared field. The acquire load pairs with the release store in ListOf and makes the
      // wrapper's contents visible.
      const Type* declared = inner->list_of_.load(std::memory_order_acquire);
      return declared != nullptr ? declared : wrappers.ListOf(inner);
    }
    case language::TypeRefKind::kNonNull: {
      const Type* inner = TypeFromAST(**reference.of, wrappers);
      if (inner == nullptr) return nullptr;
      if (inner->IsNonNull()) return inner;
      const Type* declared = inner->non_null_of_.load(std::memory_order_acquire);
      return declared != nullptr ? declared : wrappers.NonNullOf(inner);
    }
  }
  return nullptr;
}

WrapperTypes::~WrapperTypes() = default;

const Type* WrapperTypes::ListOf(const Type* type) { return Wrap(TypeKind::kList, type); }

const Type* WrapperTypes::NonNullOf(const Type* type) {
  return type->IsNonNull() ? type : Wrap(TypeKind::kNonNull, type);
}

// Makes one wrapper per kind and inner type within this object, so equal types from it have equal
// addresses. It takes no lock and does not touch the inner type's caches.
const Type* WrapperTypes::Wrap(TypeKind kind, const Type* type) {
  // operator[] creates an empty slot for a new key, which the test below then fills. The wrapper
  // has its own allocation, so its address survives changes to the map.
  std::unique_ptr<Type>& slot = made_[{kind, type}];
  if (!slot) {
    slot = std::make_unique<Type>();
    slot->kind_ = kind;
    slot->of_type_ = type;
  }
  return slot.get();
}

// Returns the one list wrapper for a type and makes it at the first request. The common case is a
// single atomic load without the lock.
const Type* Schema::ListOf(const Type* type) const {
  if (const Type* known = type->list_of_.load(std::memory_order_acquire)) return known;
  std::lock_guard lock(wrap_mutex_);
  // Asked again under the lock, because another thread may have made the wrapper while this one
  // waited. A second wrapper would break comparison by address.
  if (const Type* known = type->list_of_.load(std::memory_order_acquire)) return known;
  auto wrapper = std::make_unique<Type>();
  wrapper->kind_ = TypeKind::kList;
  wrapper->of_type_ = type;
  const Type* raw = wrapper.get();
  wrappers_.push_back(std::move(wrapper));
  // Published last, with release order, so a thread that sees the pointer also sees a filled
  // wrapper that the schema already owns.
  type->list_of_.store(raw, std::memory_order_release);
  return raw;
}

const Type* Schema::NonNullOf(const Type* type) const {
  // A non-null type is its own non-null form, so String!! cannot arise.
  if (type->IsNonNull()) return type;
  if (const Type* known = type->non_null_of_.load(std::memory_order_acquire)) return known;
  std::lock_guard lock(wrap_mutex_);
  if (const Type* known = type->non_null_of_.load(std::memory_order_acquire)) return known;
  auto wrapper = std::make_unique<Type>();
  wrapper->kind_ = TypeKind::kNonNull;
  wrapper->of_type_ = type;
  const Type* raw = wrapper.get();
  wrappers_.push_back(std::move(wrapper));
  type->non_null_of_.store(raw, std::memory_order_release);
  return raw;
}

// Takes the lock because ListOf and NonNullOf may be adding to the vector at the same time.
size_t Schema::wrapper_types() const {
  std::lock_guard lock(wrap_mutex_);
  return wrappers_.size();
}

// Peels both types in step until they are equal or no rule is left. For [User!] under [Node], both
// lists come off, then the non-null of User!, and User is a possible type of Node, so the answer
// is true.
bool Schema::IsTypeSubTypeOf(const Type* maybe_sub, const Type* super) const {
  if (maybe_sub == super) return true;
  // Non-null is the stricter promise: Int! fits where Int is expected, but Int does not fit Int!.
  if (super->IsNonNull()) return maybe_sub->IsNonNull() && IsTypeSubTypeOf(maybe_sub->of_type(), super->of_type());
  if (maybe_sub->IsNonNull()) return IsTypeSubTypeOf(maybe_sub->of_type(), super);
  if (super->IsList()) return maybe_sub->IsList() && IsTypeSubTypeOf(maybe_sub->of_type(), super->of_type());
  // A list does not fit a type that is not a list, whatever it contains.
  if (maybe_sub->IsList()) return false;
  if (super->IsAbstract()) {
    if (super->IsPossibleType(maybe_sub)) return true;
    // possible_types holds objects only, so an interface that implements another is found through
    // its own list of interfaces.
    if (maybe_sub->kind() == TypeKind::kInterface && super->kind() == TypeKind::kInterface)
      return std::find(maybe_sub->interfaces().begin(), maybe_sub->interfaces().end(), super) !=
             maybe_sub->interfaces().end();
  }
  return false;
}

// Asks whether one object could be of both types, and the order of the arguments does not matter.
// Both must be named types, as wrappers are not removed.
bool Schema::DoTypesOverlap(const Type* a, const Type* b) const {
  if (a == b) return true;
  if (a->IsAbstract()) {
    if (b->IsAbstract()) {
      // Two abstract types overlap as soon as they share one object type; they need not be related
      // in any other way.
      for (const Type* type : a->possible_types())
        if (b->IsPossibleType(type)) return true;
      return false;
    }
    return a->IsPossibleType(b);
  }
  if (b->IsAbstract()) return b->IsPossibleType(a);
  return false;
}

}  // namespace graphql
