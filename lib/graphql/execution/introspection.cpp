#include "graphql/execution/introspection.h"

#include "graphql/language/printer.h"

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
struct EnumValueView {
  const EnumValueDef* value;
};
struct DirectiveView {
  const Schema* schema;
  const DirectiveDef* directive;
};

bool IncludeDeprecated(const Arguments& args) { return args.Optional<bool>("includeDeprecated").value_or(false); }

std::vector<InputValueView> InputValues(const Schema* schema, const std::vector<InputValueDef>& values,
                                        const Arguments& args) {
  std::vector<InputValueView> out;
  bool deprecated = IncludeDeprecated(args);
  for (const InputValueDef& value : values)
    if (deprecated || !value.deprecation_reason) out.push_back({schema, &value});
  return out;
}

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
        for (const DirectiveDef& directive : v.schema->directives()) out.push_back({v.schema, &directive});
        return out;
      });
}

void BindType(Bindings& bindings) {
  bindings.Object<TypeView>("__Type")
      .Field("kind", [](const TypeView& v) { return std::string(TypeKindName(v.type->kind())); })
      .Field("name", [](const TypeView& v) -> std::optional<std::string> {
        if (!v.type->IsNamed()) return std::nullopt;
        return v.type->name();
      })
      .Field("description", [](const TypeView& v) { return v.type->description(); })
      .Field("specifiedByURL", [](const TypeView&) { return std::nullopt; })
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
               if (!v.value->default_value) return std::nullopt;
               return language::Print(*v.value->default_value);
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

void BindIntrospection(Bindings& bindings, const Schema&) {
  BindSchema(bindings);
  BindType(bindings);
  BindMembers(bindings);
}

}  // namespace graphql::detail
