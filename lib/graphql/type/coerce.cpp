/*
 * Turns untyped input into JSON shaped by a schema type, along two recursive routes.
 * CoerceInputValue walks a JSON value and reports problems through a callback, carrying the
 * current path and the stop state in one Coercion. ValueFromAST walks a parsed literal, fills in
 * variables and answers a mismatch with nullopt alone. Both wrap a lone value into a list, copy a
 * field's coerced_default as it stands and leave scalars and enums to the leaf parsers, so
 * defaults must be coerced before either route can use them.
 */
#include "graphql/type/coerce.h"

#include <fmt/format.h>

#include "graphql/error/did_you_mean.h"
#include "graphql/type/scalars.h"

namespace graphql {
namespace {

// One coercion: where problems go, and whether to stop.
struct Coercion {
  const InputErrorHandler& on_error;
  const InputErrorLimit& stop;
  // Holds the position of the value being coerced. Each push is undone right after the recursive
  // call, so a report sees exactly the keys and indices that lead to its value.
  std::vector<PathSegment> path;
  bool failed = false;
  bool stopped = false;

  // The limit is asked after the handler has run, so the problem that reaches the limit is still
  // delivered. An empty stop function means no limit.
  void Report(const boost::json::value& value, const std::string& message) {
    on_error(path, value, message);
    failed = true;
    if (stop && stop()) stopped = true;
  }
};

// Leaves `out` empty only when a problem was reported, here or deeper. A JSON null that is allowed
// sets `out` to null, which is a result and not a failure.
void Coerce(const Type& type, const boost::json::value& value, Coercion& coercion,
            std::optional<boost::json::value>& out) {
  if (type.IsNonNull()) {
    if (!value.is_null()) return Coerce(*type.of_type(), value, coercion, out);
    coercion.Report(value, fmt::format("Expected non-nullable type \"{}\" not to be null.", type.ToString()));
    return;
  }
  if (value.is_null()) {
    out = nullptr;
    return;
  }
  std::vector<PathSegment>& path = coercion.path;
  if (type.IsList()) {
    const Type& item_type = *type.of_type();
    boost::json::array list;
    if (value.is_array()) {
      const auto& items = value.get_array();
      list.reserve(items.size());
      for (size_t i = 0; i < items.size() && !coercion.stopped; ++i) {
        path.emplace_back(std::in_place_index<1>, static_cast<int64_t>(i));
        std::optional<boost::json::value> item;
        Coerce(item_type, items[i], coercion, item);
        path.pop_back();
        // A failed item leaves a null in its place. The list goes no further, because `failed`
        // makes CoerceInputValue drop the whole result.
        list.push_back(item ? std::move(*item) : boost::json::value());
      }
    } else {
      // A value that is not a list counts as a list of one: 5 for [Int] gives [5], and for [[Int]]
      // gives [[5]]. No index is added to the path.
      std::optional<boost::json::value> item;
      Coerce(item_type, value, coercion, item);
      list.push_back(item ? std::move(*item) : boost::json::value());
    }
    out = std::move(list);
    return;
  }
  if (type.kind() == TypeKind::kInputObject) {
    if (!value.is_object()) {
      coercion.Report(value, fmt::format("Expected type \"{}\" to be an object.", type.name()));
      return;
    }
    const auto& input = value.get_object();
    boost::json::object coerced;
    for (const InputValueDef& field : type.input_fields()) {
      if (coercion.stopped) return;
      const boost::json::value* field_value = input.if_contains(field.name);
      if (field_value == nullptr) {
        // A default beats the required check, so a non-null field with a default may be left out.
        // A nullable field without one stays absent from the result and does not become null.
        if (field.coerced_default) {
          coerced[field.name] = *field.coerced_default;
        } else if (field.type->IsNonNull()) {
          coercion.Report(value, fmt::format("Field \"{}\" of required type \"{}\" was not provided.", field.name,
                                             field.type->ToString()));
        }
        continue;
      }
      path.emplace_back(std::in_place_index<0>, field.name);
      std::optional<boost::json::value> item;
      Coerce(*field.type, *field_value, coercion, item);
      path.pop_back();
      if (item) coerced[field.name] = std::move(*item);
    }
    std::vector<std::string> names;
    for (const auto& member : input) {
      if (coercion.stopped) return;
      if (type.FindInputField(member.key()) != nullptr) continue;
      // The field names are gathered at the first unknown key, so valid input does not pay for the
      // suggestions.
      if (names.empty())
        for (const InputValueDef& field : type.input_fields()) names.push_back(field.name);
      coercion.Report(value, fmt::format("Field \"{}\" is not defined by type \"{}\".{}", CutShort(member.key()),
                                         type.name(), DidYouMean(SuggestionList(member.key(), names))));
    }
    out = std::move(coerced);
    return;
  }
  base::Result<boost::json::value> leaf = ParseLeafValue(type, value);
  if (!leaf) {
    coercion.Report(value, leaf.error().message());
    return;
  }
  out = std::move(*leaf);
}

bool IsMissingVariable(const language::Value& literal, const boost::json::object* variables) {
  return literal.kind == language::ValueKind::kVariable &&
         (variables == nullptr || !variables->contains(literal.text));
}

}  // namespace

std::optional<boost::json::value> CoerceInputValue(const Type& type, const boost::json::value& value,
                                                   const InputErrorHandler& on_error, const InputErrorLimit& stop) {
  Coercion coercion{on_error, stop, {}};
  std::optional<boost::json::value> out;
  Coerce(type, value, coercion, out);
  // The flag decides, not `out`: a list or object with a bad member still fills `out` on its way
  // up.
  if (coercion.failed) return std::nullopt;
  return out;
}

std::optional<boost::json::value> ValueFromAST(const Type& type, const language::Value& literal,
                                               const boost::json::object* variables) {
  using language::ValueKind;
  if (literal.kind == ValueKind::kVariable) {
    if (variables == nullptr) return std::nullopt;
    const boost::json::value* value = variables->if_contains(literal.text);
    if (value == nullptr) return std::nullopt;
    // A variable's value is returned without being coerced again; the one test left is null
    // against a non-null type.
    if (value->is_null() && type.IsNonNull()) return std::nullopt;
    return *value;
  }
  if (type.IsNonNull()) {
    if (literal.kind == ValueKind::kNull) return std::nullopt;
    return ValueFromAST(*type.of_type(), literal, variables);
  }
  if (literal.kind == ValueKind::kNull) return boost::json::value(nullptr);
  if (type.IsList()) {
    const Type& item_type = *type.of_type();
    boost::json::array list;
    if (literal.kind == ValueKind::kList) {
      for (const language::Value& item : literal.list) {
        // A missing variable inside a list becomes null where the item type allows it. With $a
        // unset, [1, $a] gives [1, null] for [Int] and nullopt for [Int!].
        if (IsMissingVariable(item, variables)) {
          if (item_type.IsNonNull()) return std::nullopt;
          list.emplace_back(nullptr);
          continue;
        }
        std::optional<boost::json::value> value = ValueFromAST(item_type, item, variables);
        if (!value) return std::nullopt;
        list.push_back(std::move(*value));
      }
    } else {
      std::optional<boost::json::value> value = ValueFromAST(item_type, literal, variables);
      if (!value) return std::nullopt;
      list.push_back(std::move(*value));
    }
    return boost::json::value(std::move(list));
  }
  if (type.kind() == TypeKind::kInputObject) {
    if (literal.kind != ValueKind::kObject) return std::nullopt;
    boost::json::object coerced;
    for (const InputValueDef& field : type.input_fields()) {
      const language::ObjectField* node = nullptr;
      // The loop has no break, so the last of several fields with the same name is used.
      for (const language::ObjectField& candidate : literal.fields)
        if (candidate.name.value == field.name) node = &candidate;
      // A field set to a variable without a value is treated as if it had not been written, so its
      // default applies.
      if (node == nullptr || IsMissingVariable(node->value, variables)) {
        if (field.coerced_default) {
          coerced[field.name] = *field.coerced_default;
        } else if (field.type->IsNonNull()) {
          return std::nullopt;
        }
        continue;
      }
      std::optional<boost::json::value> value = ValueFromAST(*field.type, node->value, variables);
      if (!value) return std::nullopt;
      coerced[field.name] = std::move(*value);
    }
    return boost::json::value(std::move(coerced));
  }
  // Object, interface and union types end here. Schema building coerces defaults before it checks
  // that arguments have input types, so such a type can arrive.
  if (!type.IsLeaf()) return std::nullopt;
  if (type.kind() == TypeKind::kScalar && !IsBuiltInScalar(type.name())) {
    // Custom scalars take literals as they are, variables substituted.
    if (literal.kind == ValueKind::kList) {
      boost::json::array list;
      for (const language::Value& item : literal.list) {
        auto value = ValueFromAST(type, item, variables);
        list.push_back(value ? std::move(*value) : boost::json::value());
      }
      return boost::json::value(std::move(list));
    }
    if (literal.kind == ValueKind::kObject) {
      boost::json::object object;
      for (const language::ObjectField& field : literal.fields) {
        auto value = ValueFromAST(type, field.value, variables);
        // A member whose variable has no value is left out of the object, while the list branch
        // above puts null in its place to keep the positions.
        if (value) object[field.name.value] = std::move(*value);
      }
      return boost::json::value(std::move(object));
    }
  }
  base::Result<boost::json::value> leaf = ParseLeafLiteral(type, literal);
  if (!leaf) return std::nullopt;
  return std::move(*leaf);
}

std::string PrintPathArray(const std::vector<PathSegment>& path) {
  std::string out;
  for (const PathSegment& segment : path) {
    if (const auto* key = std::get_if<std::string>(&segment))
      out += "." + *key;
    else
      out += "[" + std::to_string(std::get<int64_t>(segment)) + "]";
  }
  return out;
}

}  // namespace graphql
