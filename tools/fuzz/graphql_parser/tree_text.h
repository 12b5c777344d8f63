// The syntax tree of a GraphQL document as text, every node and member but the
// source locations, so that two trees compare equal exactly when they say the
// same thing: the fuzz target compares a document with the one its printed
// text parses to.
#pragma once

#include <string>
#include <variant>

#include "graphql/language/ast.h"

namespace fuzz {

namespace ast = graphql::language;

// Writes a syntax tree as one string of nested parentheses, parent before children, by walking it
// recursively. Of is the way in: it starts an empty writer, adds the definitions in order and
// hands the string back, while the private overloads, picked by the static type of a member,
// append to the shared text_. The result is meant for comparing two trees within one build, since
// kinds appear as bare enum numbers. A member added to the syntax tree has to be added here too,
// or a difference in it goes unnoticed.
class TreeText {
 public:
  static std::string Of(const ast::Document& document) {
    TreeText out;
    out.Open("document");
    for (const auto& definition : document.definitions) out.Add(definition);
    out.Close();
    // The move is needed because text_ is a member of a local, not a local itself, so a plain
    // return would copy it.
    return std::move(out.text_);
  }

 private:
  // Must be paired with Close, or the nesting of everything after it is wrong.
  void Open(const char* node) { text_ += "("; text_ += node; }
  void Close() { text_ += ")"; }
  // Texts are written with their length first, so no text can pass for structure.
  void Text(const std::string& value) { text_ += " " + std::to_string(value.size()) + ":" + value; }
  // A false flag leaves out its name, so its position tells which one it is: true then false in a
  // value gives " true -".
  void Flag(const char* name, bool value) { text_ += value ? std::string(" ") + name : std::string(" -"); }
  void Add(const ast::Name& name) { Text(name.value); }
  void Add(const std::optional<ast::Name>& name) { name ? Add(*name) : None(); }
  // An empty description gives " 0:" and an absent one " ~", so the two stay different.
  void Add(const std::optional<std::string>& description) { description ? Text(*description) : None(); }
  void None() { text_ += " ~"; }
  // An empty list still writes its node, as in "(arguments)", which keeps neighbouring lists
  // apart. Order counts: the same items in another order give another text.
  template <class T>
  void AddAll(const char* node, const std::vector<T>& items) {
    Open(node);
    for (const T& item : items) Add(item);
    Close();
  }

  // All members are written whatever the kind, so a block string never equals a quoted one with
  // the same text. Lists and object fields recurse back into this overload.
  void Add(const ast::Value& value) {
    Open("value");
    text_ += " " + std::to_string(static_cast<int>(value.kind));
    Text(value.text);
    Flag("true", value.boolean);
    Flag("block", value.block);
    AddAll("list", value.list);
    AddAll("fields", value.fields);
    Close();
  }
  // No default gives " ~", while an explicit null default is a value node of its own.
  void Add(const std::optional<ast::Value>& value) { value ? Add(*value) : None(); }
  void Add(const ast::ObjectField& field) {
    Open("field");
    Add(field.name);
    Add(field.value);
    Close();
  }
  // Wrappers recurse through "of" down to the named type, so [ID!]! gives four nested nodes. The
  // first star opens the optional, the second follows the pointer inside, which must not be null.
  void Add(const ast::TypeRef& type) {
    Open("type");
    text_ += " " + std::to_string(static_cast<int>(type.kind));
    if (type.kind == ast::TypeRefKind::kNamed) Add(type.name);
    if (type.of) Add(**type.of);
    Close();
  }
  void Add(const ast::Argument& argument) {
    Open("argument");
    Add(argument.name);
    Add(argument.value);
    Close();
  }
  void Add(const ast::Directive& directive) {
    Open("directive");
    Add(directive.name);
    AddAll("arguments", directive.arguments);
    Close();
  }
  void Add(const ast::SelectionSet& set) { AddAll("selections", set.selections); }
  void Add(const std::optional<ast::SelectionSet>& set) { set ? Add(*set) : None(); }
  // A new alternative in the variant without a matching AddSelection fails to compile instead of
  // being skipped.
  void Add(const ast::Selection& selection) {
    std::visit([this](const auto& node) { AddSelection(node); }, selection.node);
  }
  // The alias slot is always filled: "a: b" gives " 1:a 1:b", plain "b" gives " ~ 1:b".
  void AddSelection(const ast::Field& field) {
    Open("field");
    Add(field.alias);
    Add(field.name);
    AddAll("arguments", field.arguments);
    AddAll("directives", field.directives);
    Add(field.selection_set);
    Close();
  }
  void AddSelection(const ast::FragmentSpread& spread) {
    Open("spread");
    Add(spread.name);
    AddAll("directives", spread.directives);
    Close();
  }
  void AddSelection(const ast::InlineFragment& fragment) {
    Open("inline");
    Add(fragment.type_condition);
    AddAll("directives", fragment.directives);
    Add(fragment.selection_set);
    Close();
  }
  void Add(const ast::VariableDefinition& variable) {
    Open("variable");
    Add(variable.variable);
    Add(variable.type);
    Add(variable.default_value);
    AddAll("directives", variable.directives);
    Close();
  }
  void Add(const ast::InputValueDefinition& input) {
    Open("input");
    Add(input.description);
    Add(input.name);
    Add(input.type);
    Add(input.default_value);
    AddAll("directives", input.directives);
    Close();
  }
  void Add(const ast::FieldDefinition& field) {
    Open("fielddef");
    Add(field.description);
    Add(field.name);
    AddAll("arguments", field.arguments);
    Add(field.type);
    AddAll("directives", field.directives);
    Close();
  }
  void Add(const ast::EnumValueDefinition& value) {
    Open("enumvalue");
    Add(value.description);
    Add(value.name);
    AddAll("directives", value.directives);
    Close();
  }
  void Add(const ast::RootOperationTypeDefinition& root) {
    Open("root");
    text_ += " " + std::to_string(static_cast<int>(root.operation));
    Add(root.type);
    Close();
  }
  void Add(const ast::Definition& definition) {
    std::visit([this](const auto& node) { AddDefinition(node); }, definition.node);
  }
  void AddDefinition(const ast::OperationDefinition& operation) {
    Open("operation");
    text_ += " " + std::to_string(static_cast<int>(operation.operation));
    Add(operation.name);
    AddAll("variables", operation.variables);
    AddAll("directives", operation.directives);
    Add(operation.selection_set);
    Close();
  }
  void AddDefinition(const ast::FragmentDefinition& fragment) {
    Open("fragment");
    Add(fragment.name);
    Add(fragment.type_condition);
    AddAll("directives", fragment.directives);
    Add(fragment.selection_set);
    Close();
  }
  void AddDefinition(const ast::SchemaDefinition& schema) {
    Open("schema");
    Flag("extend", schema.extension);
    Add(schema.description);
    AddAll("directives", schema.directives);
    AddAll("roots", schema.operation_types);
    Close();
  }
  // One struct serves all kinds of type, so lists that a kind does not use come out empty, and the
  // number in front tells apart kinds with otherwise equal members.
  void AddDefinition(const ast::TypeDefinition& type) {
    Open("typedef");
    text_ += " " + std::to_string(static_cast<int>(type.kind));
    Flag("extend", type.extension);
    Add(type.description);
    Add(type.name);
    AddAll("interfaces", type.interfaces);
    AddAll("directives", type.directives);
    AddAll("fields", type.fields);
    AddAll("members", type.union_members);
    AddAll("values", type.enum_values);
    AddAll("inputs", type.input_fields);
    Close();
  }
  void AddDefinition(const ast::DirectiveDefinition& directive) {
    Open("directivedef");
    Add(directive.description);
    Add(directive.name);
    AddAll("arguments", directive.arguments);
    Flag("repeatable", directive.repeatable);
    AddAll("locations", directive.locations);
    Close();
  }

  // Only ever appended to, so the order of calls is the order of the output.
  std::string text_;
};

}  // namespace fuzz
