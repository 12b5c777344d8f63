/*
 * Answers introspection queries through small view structs, which hold raw pointers into the
 * schema and own nothing. The resolvers bound here return text, flags or further views, so a
 * nested query walks from the schema to its types, their fields and arguments, and back to types,
 * one view at a time. The lambdas capture nothing: the schema travels inside the views, and the
 * view a walk starts from settles which schema is described.
 */
#include "graphql/execution/introspection.h"

#include <algorithm>

#include "graphql/language/block_string.h"
#include "graphql/language/printer.h"
#include "graphql/type/scalars.h"

namespace graphql::detail {
namespace {

struct FieldView {
  const Schema* schema;
  const FieldDef* field;
};
struct InputValueView {
  const Schema* schema;
  const InputValueDef* value;
};
// Has no schema pointer: what is asked of an enum value is text or a flag, which leads to no other
// view.
struct EnumValueView {
  const EnumValueDef* value;
};
struct DirectiveView {
  const Schema* schema;
  const DirectiveDef* directive;
};

// A coerced value as GraphQL literal text for `defaultValue`, the way
// graphql-js prints astFromValue(): input objects list their fields with
// defaults applied, enums go unquoted, integral IDs and Floats print as integers.
std::string PrintValue(const boost::json::value& value, const Type& type) {
  // The non-null wrapper comes off first, so the tests below see a list or a named type. Under
  // [Int!]! the outer call strips the `!`, the list branch prints the brackets, and the call for
  // each item strips the inner `!`.
  if (type.IsNonNull()) return PrintValue(value, *type.of_type());
  if (value.is_null()) return "null";
  if (type.IsList()) {
    // A lone value under a list type prints as the bare item: 5 under [Int] gives 5, not [5].
    if (!value.is_array()) return PrintValue(value, *type.of_type());
    std::string out = "[";
    for (size_t i = 0; i < value.get_array().size(); ++i) {
      if (i > 0) out += ", ";
      out += PrintValue(value.get_array()[i], *type.of_type());
    }
    return out + "]";
  }
  if (type.kind() == TypeKind::kInputObject) {
    if (!value.is_object()) return "null";
    std::string out = "{";
    bool first = true;
    // Walks the type's fields and not the object's members, so the text follows the schema's
    // order: fields a, b, c and the value {c: 1, a: 2} give {a: 2, c: 1}. A field the value lacks
    // is left out, and so is a member the type does not declare.
    for (const InputValueDef& field : type.input_fields()) {
      const boost::json::value* member = value.get_object().if_contains(field.name);
      if (member == nullptr) continue;
      if (!first) out += ", ";
      first = false;
      out += field.name + ": " + PrintValue(*member, *field.type);
    }
    return out + "}";
  }
  // Has to come before the string branch, which would put the enum's name in quotes.
  if (type.kind() == TypeKind::kEnum && value.is_string()) return std::string(value.get_string());
  if (value.is_string()) {
    std::string_view text = value.get_string();
    // An ID prints bare when it is digits with an optional leading minus: 42 and -7 go unquoted,
    // 4a2 is quoted. The empty test guards front(), and the last test is needed because all_of
    // holds for the empty range left by a lone minus.
    bool integral = type.name() == "ID" && !text.empty() &&
                    std::all_of(text.begin() + (text.front() == '-' ? 1 : 0), text.end(),
                                [](char c) { return c >= '0' && c <= '9'; }) &&
                    text != "-";
    return integral ? std::string(text) : language::PrintString(text);
  }
  if (value.is_bool()) return value.get_bool() ? "true" : "false";
  if (value.is_int64()) return std::to_string(value.get_int64());
  if (value.is_uint64()) return std::to_string(value.get_uint64());
  if (value.is_double()) return FormatNumber(value.get_double());
  return language::Print(language::Value{});
}

// Deprecated entries stay hidden unless the query asks for them, so an argument without a value
// counts as false.
bool IncludeDeprecated(const Arguments& args) { return args.Optional<bool>("includeDeprecated").value_or(false); }

// Serves field arguments, directive arguments and input fields alike. The views keep the addresses
// of the elements, so `values` must be the schema's own vector and not a temporary.
std::vector<InputValueView> InputValues(const Schema* schema, const std::vector<InputValueDef>& values,
                                        const Arguments& args) {
  std::vector<InputValueView> out;
  bool deprecated = IncludeDeprecated(args);
  for (const InputValueDef& value : values)
    if (deprecated || !value.deprecation_reason) out.push_back({schema, &value});
  return out;
}

// Turns a null pointer into an absent answer. The __Type resolvers dereference their type without
// a test, so a pointer that may be null has to pass through here.
std::optional<TypeView> Wrap(const Schema* schema, const Type* type) {
  if (type == nullptr) return std::nullopt;
  return TypeView{schema, type};
}

void BindSchema(Bindings& bindings) {
  bindings.Object<SchemaView>("__Schema")
      .Field("description", [](const SchemaView& v) { return v.schema->description(); })
      .Field("types",
             [](const SchemaView& v) {
               std::vector<TypeView> out;
               for (const Type* type : v.schema->types()) out.push_back({v.schema, type});
               return out;
             })
      .Field("queryType", [](const SchemaView& v) { return Wrap(v.schema, v.schema->query_type()); })
      .Field("mutationType", [](const SchemaView& v) { return Wrap(v.schema, v.schema->mutation_type()); })
      .Field("subscriptionType", [](const SchemaView& v) { return Wrap(v.schema, v.schema->subscription_type()); })
      .Field("directives", [](const SchemaView& v) {
        std::vector<DirectiveView> out;
        // The loop takes a reference because the view keeps the address; a copy would be gone
        // after the iteration.
        for (const DirectiveDef& directive : v.schema->directives()) out.push_back({v.schema, &directive});
        return out;
      });
}

// One view serves objects, scalars, wrappers and the rest. A list that does not apply to the kind
// is absent rather than empty, so a scalar has no `interfaces` at all, while an object that
// implements none has an empty list.
void BindType(Bindings& bindings) {
  bindings.Object<TypeView>("__Type")
      .Field("kind", [](const TypeView& v) { return std::string(TypeKindName(v.type->kind())); })
      .Field("name", [](const TypeView& v) -> std::optional<std::string> {
        // List and non-null wrappers have no name; a client follows `ofType` to the named type.
        // [Int!] takes two steps, through the list and the non-null, to reach Int.
        if (!v.type->IsNamed()) return std::nullopt;
        return v.type->name();
      })
      .Field("description", [](const TypeView& v) { return v.type->description(); })
      .Field("specifiedByURL", [](const TypeView& v) { return v.type->specified_by_url(); })
      .Field("fields",
             [](const TypeView& v, const Arguments& args) -> std::optional<std::vector<FieldView>> {
               TypeKind kind = v.type->kind();
               if (kind != TypeKind::kObject && kind != TypeKind::kInterface) return std::nullopt;
               std::vector<FieldView> out;
               bool deprecated = IncludeDeprecated(args);
               for (const FieldDef& field : v.type->fields())
                 if (deprecated || !field.deprecation_reason) out.push_back({v.schema, &field});
               return out;
             })
      .Field("interfaces",
             [](const TypeView& v) -> std::optional<std::vector<TypeView>> {
               TypeKind kind = v.type->kind();
               if (kind != TypeKind::kObject && kind != TypeKind::kInterface) return std::nullopt;
               std::vector<TypeView> out;
               for (const Type* interface : v.type->interfaces()) out.push_back({v.schema, interface});
               return out;
             })
      .Field("possibleTypes",
             [](const TypeView& v) -> std::optional<std::vector<TypeView>> {
               if (!v.type->IsAbstract()) return std::nullopt;
               std::vector<TypeView> out;
               for (const Type* type : v.type->possible_types()) out.push_back({v.schema, type});
               return out;
             })
      .Field("enumValues",
             [](const TypeView& v, const Arguments& args) -> std::optional<std::vector<EnumValueView>> {
               if (v.type->kind() != TypeKind::kEnum) return std::nullopt;
               std::vector<EnumValueView> out;
               bool deprecated = IncludeDeprecated(args);
               for (const EnumValueDef& value : v.type->enum_values())
                 if (deprecated || !value.deprecation_reason) out.push_back({&value});
               return out;
             })
      .Field("inputFields",
             [](const TypeView& v, const Arguments& args) -> std::optional<std::vector<InputValueView>> {
               if (v.type->kind() != TypeKind::kInputObject) return std::nullopt;
               return InputValues(v.schema, v.type->input_fields(), args);
             })
      .Field("ofType", [](const TypeView& v) { return Wrap(v.schema, v.type->of_type()); });
}

// `isDeprecated` and `deprecationReason` read the same optional, so the two answers cannot
// disagree.
void BindMembers(Bindings& bindings) {
  bindings.Object<FieldView>("__Field")
      .Field("name", [](const FieldView& v) { return v.field->name; })
      .Field("description", [](const FieldView& v) { return v.field->description; })
      .Field("args",
             [](const FieldView& v, const Arguments& args) { return InputValues(v.schema, v.field->arguments, args); })
      .Field("type", [](const FieldView& v) { return TypeView{v.schema, v.field->type}; })
      .Field("isDeprecated", [](const FieldView& v) { return v.field->deprecation_reason.has_value(); })
      .Field("deprecationReason", [](const FieldView& v) { return v.field->deprecation_reason; });
  bindings.Object<InputValueView>("__InputValue")
      .Field("name", [](const InputValueView& v) { return v.value->name; })
      .Field("description", [](const InputValueView& v) { return v.value->description; })
      .Field("type", [](const InputValueView& v) { return TypeView{v.schema, v.value->type}; })
      .Field("defaultValue",
             [](const InputValueView& v) -> std::optional<std::string> {
               // No default and a default of null are different answers: the first is absent, the
               // second goes on to PrintValue and comes back as the text null.
               if (!v.value->coerced_default) return std::nullopt;
               return PrintValue(*v.value->coerced_default, *v.value->type);
             })
      .Field("isDeprecated", [](const InputValueView& v) { return v.value->deprecation_reason.has_value(); })
      .Field("deprecationReason", [](const InputValueView& v) { return v.value->deprecation_reason; });
  bindings.Object<EnumValueView>("__EnumValue")
      .Field("name", [](const EnumValueView& v) { return v.value->name; })
      .Field("description", [](const EnumValueView& v) { return v.value->description; })
      .Field("isDeprecated", [](const EnumValueView& v) { return v.value->deprecation_reason.has_value(); })
      .Field("deprecationReason", [](const EnumValueView& v) { return v.value->deprecation_reason; });
  bindings.Object<DirectiveView>("__Directive")
      .Field("name", [](const DirectiveView& v) { return v.directive->name; })
      .Field("description", [](const DirectiveView& v) { return v.directive->description; })
      .Field("isRepeatable", [](const DirectiveView& v) { return v.directive->repeatable; })
      .Field("locations",
             [](const DirectiveView& v) {
               std::vector<std::string> out;
               for (DirectiveLocation location : v.directive->locations) out.push_back(DirectiveLocationName(location));
               return out;
             })
      .Field("args", [](const DirectiveView& v, const Arguments& args) {
        return InputValues(v.schema, v.directive->arguments, args);
      });
}

}  // namespace

// Only registers the resolvers; the schema is read later, when they are called with a view.
void BindIntrospection(Bindings& bindings, const Schema&) {
  BindSchema(bindings);
  BindType(bindings);
  BindMembers(bindings);
}

}  // namespace graphql::detail
