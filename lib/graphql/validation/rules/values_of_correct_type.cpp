// Values of correct type (GraphQL specification, section 5.6.1): every
// literal can be coerced to the type expected where it stands, and input
// objects are given their required fields. Scalar literals are checked as the
// built-in scalars read them (an Int fits in 32 bits, an ID is a string or an
// integer, ...); custom scalars accept any literal.
#include <string>
#include <vector>

#include "graphql/language/printer.h"
#include "graphql/validation/rules/rules.h"
#include "graphql/error/did_you_mean.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

using language::Value;
using language::ValueKind;

// Whether an integer literal (optional "-", then digits) lies outside the 32-bit range.
bool OutsideInt32(const std::string& text) {
  // Works on text so that a literal of any length can be judged without overflowing a number.
  bool negative = !text.empty() && text[0] == '-';
  std::string digits = text.substr(negative ? 1 : 0);
  size_t first = digits.find_first_not_of('0');
  // Leading zeros would spoil the length comparison; all zeros become "0".
  digits = first == std::string::npos ? "0" : digits.substr(first);
  // The negative range reaches one further: "-2147483648" fits, "2147483648" does not.
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  // For digit strings of equal length, alphabetical order is numeric order.
  return digits > limit;
}

// The error a built-in scalar gives for a literal it cannot read; empty when it reads it.
std::string BuiltInScalarError(const std::string& scalar, const Value& value) {
  const std::string printed = language::Print(value);
  // Scalars are recognised by name; any name not listed falls through to the empty result, which
  // accepts the literal.
  if (scalar == "Int") {
    if (value.kind != ValueKind::kInt) return "Int cannot represent non-integer value: " + printed;
    if (OutsideInt32(value.text)) return "Int cannot represent non 32-bit signed integer value: " + value.text;
  } else if (scalar == "Float") {
    // An integer literal is a valid Float, so 1 passes as well as 1.0.
    if (value.kind != ValueKind::kFloat && value.kind != ValueKind::kInt) {
      return "Float cannot represent non numeric value: " + printed;
    }
  } else if (scalar == "String") {
    if (value.kind != ValueKind::kString) return "String cannot represent a non string value: " + printed;
  } else if (scalar == "Boolean") {
    if (value.kind != ValueKind::kBoolean) return "Boolean cannot represent a non boolean value: " + printed;
  } else if (scalar == "ID") {
    if (value.kind != ValueKind::kString && value.kind != ValueKind::kInt) {
      return "ID cannot represent a non-string and non-integer value: " + printed;
    }
  }
  return "";
}

// Returns an empty string when the value is a member of the enum. A string literal such as "RED"
// in quotes fails the first test even if RED is a member.
std::string EnumError(const Type* type, const Value& value) {
  const std::string printed = language::Print(value);
  // A lambda, so the list of names is built just when there is an error to report.
  auto suggestion = [&] {
    std::vector<std::string> names;
    for (const EnumValueDef& enum_value : type->enum_values()) names.push_back(enum_value.name);
    return DidYouMean(SuggestionList(printed, names), "the enum value");
  };
  if (value.kind != ValueKind::kEnum) {
    return "Enum \"" + type->name() + "\" cannot represent non-enum value: " + printed + "." + suggestion();
  }
  if (type->FindEnumValue(value.text) == nullptr) {
    return "Value \"" + printed + "\" does not exist in \"" + type->name() + "\" enum." + suggestion();
  }
  return "";
}

// Walks literals together with the input types the context tracks for them. Lists and objects are
// checked for shape first, and their contents are visited when the shape fits; all other literals
// except null and variables go to CheckLeaf(). When a list or object stands in the wrong place, it
// is reported as a whole and its subtree skipped, so one mistake does not produce further errors
// for the values inside.
class ValuesOfCorrectType : public Rule {
 public:
  explicit ValuesOfCorrectType(ValidationContext& context) : context_(context) {}

  void EnterValue(const Value& value) override {
    switch (value.kind) {
      case ValueKind::kList: {
        const Type* type = context_.parent_input_type();
        // Nullable() removes an outer non-null, so "[Int]!" counts as a list type here.
        if (type == nullptr || !type->Nullable()->IsList()) {
          CheckLeaf(value);
          SkipSubtree();
        }
        return;
      }
      case ValueKind::kObject:
        return EnterObject(value);
      case ValueKind::kNull: {
        const Type* type = context_.input_type();
        // Null is wrong just for a non-null type; no scalar or enum check applies to it.
        if (type != nullptr && type->IsNonNull()) {
          context_.ReportError("Expected value of type \"" + type->ToString() + "\", found null.", {value.loc});
        }
        return;
      }
      // A variable has no literal value to test.
      case ValueKind::kVariable:
        return;
      default:
        return CheckLeaf(value);
    }
  }

  void EnterObjectField(const language::ObjectField& field) override {
    const Type* parent = context_.parent_input_type();
    parent = parent != nullptr ? parent->Named() : nullptr;
    // A missing input type under a known input object means the field is not defined there. If the
    // parent is not an input object, there are no field names to compare with.
    if (context_.input_type() != nullptr || parent == nullptr || parent->kind() != TypeKind::kInputObject) return;
    std::vector<std::string> names;
    for (const InputValueDef& definition : parent->input_fields()) names.push_back(definition.name);
    context_.ReportError("Field \"" + field.name.value + "\" is not defined by type \"" + parent->name() + "\"." +
                             DidYouMean(SuggestionList(field.name.value, names)),
                         {field.loc});
  }

 private:
  void EnterObject(const Value& value) {
    // Named() also unwraps lists, so a single object is accepted where a list of that input object
    // is expected.
    const Type* type = context_.input_type() != nullptr ? context_.input_type()->Named() : nullptr;
    if (type == nullptr || type->kind() != TypeKind::kInputObject) {
      CheckLeaf(value);
      SkipSubtree();
      return;
    }
    for (const InputValueDef& definition : type->input_fields()) {
      // A field may be left out when it is nullable or has a default.
      if (!definition.type->IsNonNull() || definition.default_value) continue;
      bool given = false;
      // Presence is enough here: "{a: null}" counts as giving a, and the null case of EnterValue()
      // judges the value.
      for (const language::ObjectField& field : value.fields) given = given || field.name.value == definition.name;
      if (given) continue;
      context_.ReportError("Field \"" + type->name() + "." + definition.name + "\" of required type \"" +
                               definition.type->ToString() + "\" was not provided.",
                           {value.loc});
    }
  }

  // A value where a scalar or enum is expected (lists and objects too, when
  // the position takes neither).
  void CheckLeaf(const Value& value) {
    const Type* location_type = context_.input_type();
    // With no known type expected here, there is nothing to hold the value against.
    if (location_type == nullptr) return;
    const Type* type = location_type->Named();
    // Catches a plain literal where an input object is expected, such as 1, before the scalar and
    // enum checks, which do not cover that kind of type.
    if (!type->IsLeaf()) {
      context_.ReportError("Expected value of type \"" + location_type->ToString() + "\", found " +
                               language::Print(value) + ".",
                           {value.loc});
      return;
    }
    std::string error = type->kind() == TypeKind::kEnum ? EnumError(type, value) : BuiltInScalarError(type->name(), value);
    // Both helpers signal success with an empty string.
    if (!error.empty()) context_.ReportError(std::move(error), {value.loc});
  }

  ValidationContext& context_;
};

}  // namespace

std::unique_ptr<Rule> ValuesOfCorrectTypeRule(ValidationContext& context) {
  return std::make_unique<ValuesOfCorrectType>(context);
}

}  // namespace graphql::validation
