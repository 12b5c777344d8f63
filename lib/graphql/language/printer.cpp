/*
 * Turns a syntax tree into text by recursion: the Print overloads pick a printer by node kind,
 * which prints the children to strings and glues these together. Optional parts come back as empty
 * strings, and Wrap and Join drop them along with their punctuation, so callers seldom test for
 * presence. Layout is built from the inside out: a nested block is printed as if it stood at
 * column zero, and the enclosing Block shifts it right. The calls share no state and leave the
 * tree unchanged.
 */
#include "graphql/language/printer.h"

#include <span>

#include "graphql/language/block_string.h"

namespace graphql::language {
namespace {

// Compared with a byte count of a field's alias, name and arguments; indentation and directives
// are not counted.
constexpr size_t kMaxLineLength = 80;

// An empty text drops before and after as well, so Wrap("(", "", ")") gives "" and a field without
// arguments gets no parentheses.
std::string Wrap(std::string_view before, const std::string& text, std::string_view after = "") {
  if (text.empty()) return "";
  std::string out(before);
  out += text;
  out += after;
  return out;
}

// Joins the non-empty parts with separator.
std::string Join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    // Skipped before the separator is added, so "query", "" and "@a" joined by a space give "query
    // @a" with a single space.
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Shifts every line by two spaces: "a\nb" becomes "  a\n  b". Nested blocks end up deeper because
// their finished text passes through here once per enclosing level. Lines inside block strings are
// shifted too.
std::string Indent(const std::string& text) {
  if (text.empty()) return "";
  std::string out = "  ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

// No items means no braces at all, so a type without fields prints as its header alone.
std::string Block(std::span<const std::string> items) {
  if (items.empty()) return "";
  return "{\n" + Indent(Join(items, "\n")) + "\n}";
}

// The results keep the order of items. An overloaded name such as Print cannot be passed directly,
// because F could not be deduced from it, so callers wrap it in a lambda.
template <class T, class F>
std::vector<std::string> Map(const std::vector<T>& items, F&& print) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(print(item));
  return out;
}

// A present description ends in a line break, so callers can append the definition directly. That
// same break makes PrintArgumentDefinitions choose its multi-line form.
std::string Description(const std::optional<std::string>& description) {
  if (!description) return "";
  if (!IsPrintableAsBlockString(*description)) return PrintString(*description) + "\n";
  return PrintBlockString(*description) + "\n";
}

std::string PrintDirectives(const std::vector<Directive>& directives);
// Declared ahead because PrintSelection and PrintSelectionSet call each other.
std::string PrintSelectionSet(const SelectionSet& set);

std::string PrintArguments(const std::vector<Argument>& arguments) {
  return Join(Map(arguments, [](const Argument& a) { return a.name.value + ": " + Print(a.value); }), ", ");
}

std::string PrintDirectives(const std::vector<Directive>& directives) {
  return Join(Map(directives,
                  [](const Directive& d) { return "@" + d.name.value + Wrap("(", PrintArguments(d.arguments), ")"); }),
              " ");
}

std::string PrintSelection(const Selection& selection) {
  if (const Field* field = selection.AsField()) {
    std::string prefix = (field->alias ? field->alias->value + ": " : "") + field->name.value;
    std::string args_line = prefix + Wrap("(", PrintArguments(field->arguments), ")");
    // 80 bytes still fit on one line; 81 put each argument on its own line, without commas. With
    // no arguments the second Wrap is empty as well, so an overlong name stays as it is.
    if (args_line.size() > kMaxLineLength) {
      auto args = Map(field->arguments, [](const Argument& a) { return a.name.value + ": " + Print(a.value); });
      args_line = prefix + Wrap("(\n", Indent(Join(args, "\n")), "\n)");
    }
    std::string parts[] = {args_line, PrintDirectives(field->directives),
                           field->selection_set ? PrintSelectionSet(*field->selection_set) : ""};
    return Join(parts, " ");
  }
  if (const FragmentSpread* spread = selection.AsFragmentSpread())
    return "..." + spread->name.value + Wrap(" ", PrintDirectives(spread->directives));
  // Dereferenced without a test: a selection that is neither a field nor a spread has to be an
  // inline fragment.
  const InlineFragment& fragment = *selection.AsInlineFragment();
  std::string parts[] = {"...", fragment.type_condition ? "on " + fragment.type_condition->value : "",
                         PrintDirectives(fragment.directives), PrintSelectionSet(fragment.selection_set)};
  return Join(parts, " ");
}

std::string PrintSelectionSet(const SelectionSet& set) { return Block(Map(set.selections, PrintSelection)); }

std::string PrintInputValue(const InputValueDefinition& input) {
  std::string out = Description(input.description) + input.name.value + ": " + Print(input.type);
  if (input.default_value) out += " = " + Print(*input.default_value);
  out += Wrap(" ", PrintDirectives(input.directives));
  return out;
}

// A single line break in any printed argument, for instance after its description, moves all of
// them to separate lines; otherwise they share one line, separated by commas. An empty list prints
// nothing, not even parentheses.
std::string PrintArgumentDefinitions(const std::vector<InputValueDefinition>& arguments) {
  auto printed = Map(arguments, PrintInputValue);
  bool multiline = false;
  for (const std::string& text : printed)
    if (text.find('\n') != std::string::npos) multiline = true;
  if (multiline) return Wrap("(\n", Indent(Join(printed, "\n")), "\n)");
  return Wrap("(", Join(printed, ", "), ")");
}

std::string PrintField(const FieldDefinition& field) {
  return Description(field.description) + field.name.value + PrintArgumentDefinitions(field.arguments) + ": " +
         Print(field.type) + Wrap(" ", PrintDirectives(field.directives));
}

std::string PrintNames(const std::vector<Name>& names, std::string_view separator) {
  return Join(Map(names, [](const Name& n) { return n.value; }), separator);
}

std::string PrintOperation(const OperationDefinition& operation) {
  std::string variables = Wrap(
      "(",
      Join(Map(operation.variables,
               [](const VariableDefinition& v) {
                 std::string out = "$" + v.variable.value + ": " + Print(v.type);
                 if (v.default_value) out += " = " + Print(*v.default_value);
                 return out + Wrap(" ", PrintDirectives(v.directives));
               }),
           ", "),
      ")");
  // Name and variables are joined without a space, as in "query Q($a: Int)". For an anonymous
  // operation the variables form the whole part, and Join sets them off: "query ($a: Int)".
  std::string name_part = (operation.name ? operation.name->value : "") + variables;
  std::string parts[] = {OperationTypeName(operation.operation), name_part, PrintDirectives(operation.directives)};
  std::string prefix = Join(parts, " ");
  std::string selection = PrintSelectionSet(operation.selection_set);
  // The grammar lets a query drop its keyword when nothing stands between it and the selection
  // set. The prefix shrinks to the bare keyword when name, variables and directives are all empty;
  // an anonymous mutation keeps its keyword.
  if (operation.operation == OperationType::kQuery && prefix == "query") return selection;
  return prefix + " " + selection;
}

std::string PrintTypeDefinition(const TypeDefinition& type) {
  std::string keyword = std::string(type.extension ? "extend " : "") + TypeDefinitionKeyword(type.kind);
  std::string body;
  std::string interfaces;
  // Each case fills the pieces its kind has, and Join drops those left empty. Directives go before
  // the body, so a union reads "union U @d = A | B".
  switch (type.kind) {
    case TypeDefinitionKind::kScalar:
      break;
    case TypeDefinitionKind::kObject:
    case TypeDefinitionKind::kInterface:
      interfaces = Wrap("implements ", PrintNames(type.interfaces, " & "));
      body = Block(Map(type.fields, PrintField));
      break;
    case TypeDefinitionKind::kUnion:
      body = Wrap("= ", PrintNames(type.union_members, " | "));
      break;
    case TypeDefinitionKind::kEnum:
      body = Block(Map(type.enum_values, [](const EnumValueDefinition& v) {
        std::string parts[] = {v.name.value, PrintDirectives(v.directives)};
        return Description(v.description) + Join(parts, " ");
      }));
      break;
    case TypeDefinitionKind::kInputObject:
      body = Block(Map(type.input_fields, PrintInputValue));
      break;
  }
  std::string parts[] = {keyword, type.name.value, interfaces, PrintDirectives(type.directives), body};
  // The grammar gives extensions no description, so one set on the node is not printed.
  return (type.extension ? "" : Description(type.description)) + Join(parts, " ");
}

}  // namespace

// Each wrapper adds its marks around the inner type: non-null of list of non-null String prints as
// "[String!]!". Both wrapper kinds need of to be set.
std::string Print(const TypeRef& type) {
  switch (type.kind) {
    case TypeRefKind::kNamed: return type.name.value;
    case TypeRefKind::kList: return "[" + Print(**type.of) + "]";
    case TypeRefKind::kNonNull: return Print(**type.of) + "!";
  }
  return "";
}

// Numbers and enum values are written from their stored text without being parsed, so their
// spelling is kept. The text of a variable is its name without the "$".
std::string Print(const Value& value) {
  switch (value.kind) {
    case ValueKind::kVariable: return "$" + value.text;
    case ValueKind::kInt:
    case ValueKind::kFloat:
    case ValueKind::kEnum: return value.text;
    // Follows the form recorded in the node, unlike Description, which picks the form by content.
    case ValueKind::kString: return value.block ? PrintBlockString(value.text) : PrintString(value.text);
    case ValueKind::kBoolean: return value.boolean ? "true" : "false";
    case ValueKind::kNull: return "null";
    case ValueKind::kList: return "[" + Join(Map(value.list, [](const Value& v) { return Print(v); }), ", ") + "]";
    case ValueKind::kObject:
      return "{" +
             Join(Map(value.fields, [](const ObjectField& f) { return f.name.value + ": " + Print(f.value); }), ", ") +
             "}";
  }
  return "";
}

std::string Print(const SelectionSet& selection_set) { return PrintSelectionSet(selection_set); }

std::string Print(const Definition& definition) {
  if (const auto* operation = definition.AsOperation()) return PrintOperation(*operation);
  // Wrap adds the space after the directives only if there are some, so without them one space
  // separates the type from the brace.
  if (const auto* fragment = definition.AsFragment())
    return "fragment " + fragment->name.value + " on " + fragment->type_condition.value + " " +
           Wrap("", PrintDirectives(fragment->directives), " ") + PrintSelectionSet(fragment->selection_set);
  if (const auto* schema = definition.AsSchema()) {
    auto roots = Map(schema->operation_types, [](const RootOperationTypeDefinition& r) {
      return std::string(OperationTypeName(r.operation)) + ": " + r.type.value;
    });
    // With no root operations Block is empty, so an extension that just adds directives prints as
    // "extend schema @d".
    std::string parts[] = {schema->extension ? "extend schema" : "schema", PrintDirectives(schema->directives),
                           Block(roots)};
    return (schema->extension ? "" : Description(schema->description)) + Join(parts, " ");
  }
  if (const auto* type = definition.AsType()) return PrintTypeDefinition(*type);
  // The last alternative is dereferenced untested, so a new kind of definition needs its own
  // branch above.
  const DirectiveDefinition& directive = *definition.AsDirective();
  return Description(directive.description) + "directive @" + directive.name.value +
         PrintArgumentDefinitions(directive.arguments) + (directive.repeatable ? " repeatable" : "") + " on " +
         PrintNames(directive.locations, " | ");
}

// Definitions are separated by a blank line, with no line break after the last; an empty document
// gives "".
std::string Print(const Document& document) {
  return Join(Map(document.definitions, [](const Definition& d) { return Print(d); }), "\n\n");
}

}  // namespace graphql::language
