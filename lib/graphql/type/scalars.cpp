/*
 * Converts single scalar and enum values between JSON, literals and the forms GraphQL allows, and
 * builds the text for the errors. Three entry points pick a rule by the type's kind and then its
 * name: SerializeLeaf for output is lenient, while ParseLeafValue for JSON input and
 * ParseLeafLiteral for literals are stricter. A name that matches no built-in is taken as a custom
 * scalar. Failures come back as a Result whose message shows the value through Inspect, CutShort
 * or the literal printer; the functions share no changing state.
 */
#include "graphql/type/scalars.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "graphql/error/did_you_mean.h"
#include "graphql/language/block_string.h"
#include "graphql/language/printer.h"

namespace graphql {
namespace {

// The bounds are kept as int64 so that a wider value can be compared before it is narrowed.
constexpr int64_t kMaxInt = 2147483647;
constexpr int64_t kMinInt = -2147483648LL;

// Appends text (a key) as it is, cut short with `...` past kMaxInspectLength
// bytes of its own, before a byte that starts a character.
void AppendCut(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The mask finds UTF-8 continuation bytes, which look like 10xxxxxx. A two-byte character that
    // starts at index 99 is therefore copied whole and the cut falls at index 101.
    if (i >= kMaxInspectLength && (c & 0xC0) != 0x80) {
      out += "...";
      return;
    }
    out += static_cast<char>(c);
  }
}

// Appends value as graphql-js's inspect() prints it, cut short once `out`
// holds kMaxInspectLength bytes: a string ends with `..."`, a list or object
// with `, ... N more items` or `, ... N more fields`.
void InspectInto(const boost::json::value& value, int depth, std::string& out) {
  switch (value.kind()) {
    case boost::json::kind::null: out += "null"; return;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; return;
    case boost::json::kind::int64: out += std::to_string(value.get_int64()); return;
    case boost::json::kind::uint64: out += std::to_string(value.get_uint64()); return;
    case boost::json::kind::double_: out += FormatNumber(value.get_double()); return;
    case boost::json::kind::string: {
      // JSON.stringify: quotes and escapes.
      out += '"';
      for (unsigned char c : std::string_view(value.get_string())) {
        // Cut before a byte that starts a character, so the text stays UTF-8.
        if (out.size() >= kMaxInspectLength && (c & 0xC0) != 0x80) {
          out += "...";
          break;
        }
        switch (c) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          case '\b': out += "\\b"; break;
          case '\f': out += "\\f"; break;
          default:
            if (c < 0x20)
              out += fmt::format("\\u{:04x}", c);
            else
              out += static_cast<char>(c);
        }
      }
      out += '"';
      return;
    }
    case boost::json::kind::array: {
      const auto& array = value.get_array();
      if (array.empty()) {
        out += "[]";
        return;
      }
      // The outermost value has depth 0, so two levels are opened and a non-empty list below them
      // prints as [Array]. This also bounds the recursion.
      if (depth >= 2) {
        out += "[Array]";
        return;
      }
      out += '[';
      size_t shown = std::min<size_t>(array.size(), 10);
      for (size_t i = 0; i < array.size(); ++i) {
        // The first item is printed even when `out` is already full. A list of 12 short numbers
        // prints ten and then `, ... 2 more items`, because i is 10 when the loop stops.
        if (i == shown || (i > 0 && out.size() >= kMaxInspectLength)) {
          out += fmt::format(", ... {} more items", array.size() - i);
          break;
        }
        if (i > 0) out += ", ";
        InspectInto(array[i], depth + 1, out);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      const auto& object = value.get_object();
      if (object.empty()) {
        out += "{}";
        return;
      }
      if (depth >= 2) {
        out += "[Object]";
        return;
      }
      out += "{ ";
      size_t index = 0;
      for (const auto& member : object) {
        // At this point `index` counts the members already printed, so the subtraction gives those
        // left out. It is raised only after this test.
        if (index > 0 && out.size() >= kMaxInspectLength) {
          out += fmt::format(", ... {} more fields", object.size() - index);
          break;
        }
        if (index++ > 0) out += ", ";
        AppendCut(member.key(), out);
        out += ": ";
        InspectInto(member.value(), depth + 1, out);
      }
      out += " }";
      return;
    }
  }
}

// JavaScript's Number(text) for the numeric strings that output coercion sees.
std::optional<double> NumberFromString(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // Text made only of spaces gives 0, as in JavaScript. The callers turn away the empty string
  // before they get here.
  if (text.empty()) return 0.0;
  // std::from_chars does not accept a leading plus sign, so it is taken off first.
  if (text.starts_with('+')) text.remove_prefix(1);
  double out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up: "12" passes, while "12abc" stops early and gives nullopt. A
  // number too large for a double fails too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// A JSON number as double, or nullopt for anything else.
std::optional<double> AsNumber(const boost::json::value& value) {
  if (value.is_int64()) return static_cast<double>(value.get_int64());
  if (value.is_uint64()) return static_cast<double>(value.get_uint64());
  if (value.is_double()) return value.get_double();
  return std::nullopt;
}

// The finite test is needed for infinity, which equals its own truncation; NaN fails the
// comparison anyway.
bool IsInteger(double number) { return std::isfinite(number) && std::trunc(number) == number; }

// Accepts more than the input side does: true becomes 1, "42" becomes 42 and 3.0 becomes 3, while
// 3.5 is refused. Integers are tested in their own type first, so only doubles and strings go
// through floating point.
base::Result<boost::json::value> SerializeInt(const boost::json::value& value) {
  if (value.is_bool()) return boost::json::value(value.get_bool() ? 1 : 0);
  if (value.is_int64()) {
    int64_t n = value.get_int64();
    if (n > kMaxInt || n < kMinInt)
      return base::Fail(fmt::format("Int cannot represent non 32-bit signed integer value: {}", Inspect(value)));
    return value;
  }
  if (value.is_uint64()) {
    // The bound is cast to unsigned so that both sides have the same type; a uint64 has no lower
    // bound to test.
    if (value.get_uint64() > static_cast<uint64_t>(kMaxInt))
      return base::Fail(fmt::format("Int cannot represent non 32-bit signed integer value: {}", Inspect(value)));
    return boost::json::value(static_cast<int64_t>(value.get_uint64()));
  }
  std::optional<double> number = AsNumber(value);
  // As graphql-js: the empty string is no number (Number("") would be 0).
  if (!number && value.is_string() && !value.get_string().empty()) number = NumberFromString(value.get_string());
  if (!number || !IsInteger(*number))
    return base::Fail(fmt::format("Int cannot represent non-integer value: {}", Inspect(value)));
  // The range test must come before the cast, because converting a double that does not fit into
  // int64 is undefined behaviour.
  if (*number > kMaxInt || *number < kMinInt)
    return base::Fail(fmt::format("Int cannot represent non 32-bit signed integer value: {}", Inspect(value)));
  return boost::json::value(static_cast<int64_t>(*number));
}

base::Result<boost::json::value> SerializeFloat(const boost::json::value& value) {
  if (value.is_bool()) return boost::json::value(value.get_bool() ? 1.0 : 0.0);
  std::optional<double> number = AsNumber(value);
  if (!number && value.is_string() && !value.get_string().empty()) number = NumberFromString(value.get_string());
  if (!number || !std::isfinite(*number))
    return base::Fail(fmt::format("Float cannot represent non numeric value: {}", Inspect(value)));
  // Integers are handed back as they came; returning the double could change the last digits of a
  // large one.
  if (value.is_int64() || value.is_uint64()) return value;
  return boost::json::value(*number);
}

base::Result<boost::json::value> SerializeString(const boost::json::value& value) {
  if (value.is_string()) return value;
  if (value.is_bool()) return boost::json::value(value.get_bool() ? "true" : "false");
  // Infinity and NaN are not finite and fall through to the error. Integers are printed from their
  // own type, so 9007199254740993 keeps its last digit.
  if (std::optional<double> number = AsNumber(value); number && std::isfinite(*number)) {
    if (value.is_int64()) return boost::json::value(std::to_string(value.get_int64()));
    if (value.is_uint64()) return boost::json::value(std::to_string(value.get_uint64()));
    return boost::json::value(FormatNumber(*number));
  }
  return base::Fail(fmt::format("String cannot represent value: {}", Inspect(value)));
}

base::Result<boost::json::value> SerializeBoolean(const boost::json::value& value) {
  if (value.is_bool()) return value;
  // Zero gives false and other finite numbers give true; strings are refused, even "true".
  if (std::optional<double> number = AsNumber(value); number && std::isfinite(*number))
    return boost::json::value(*number != 0);
  return base::Fail(fmt::format("Boolean cannot represent a non boolean value: {}", Inspect(value)));
}

base::Result<boost::json::value> SerializeID(const boost::json::value& value) {
  if (value.is_string()) return value;
  if (value.is_int64()) return boost::json::value(std::to_string(value.get_int64()));
  if (value.is_uint64()) return boost::json::value(std::to_string(value.get_uint64()));
  // A double is taken only when it is whole: 3.0 becomes "3", and 3.5 is refused.
  if (value.is_double() && IsInteger(value.get_double())) return boost::json::value(FormatNumber(value.get_double()));
  return base::Fail(fmt::format("ID cannot represent value: {}", Inspect(value)));
}

std::vector<std::string> EnumNames(const Type& type) {
  std::vector<std::string> names;
  for (const EnumValueDef& value : type.enum_values()) names.push_back(value.name);
  return names;
}

std::string DidYouMeanEnumValue(const Type& type, std::string_view unknown) {
  return DidYouMean(SuggestionList(unknown, EnumNames(type)), "the enum value");
}

// A literal as an untyped JSON value (custom scalars).
boost::json::value LiteralToJSON(const language::Value& literal) {
  switch (literal.kind) {
    case language::ValueKind::kInt: {
      int64_t n = 0;
      auto [end, error] = std::from_chars(literal.text.data(), literal.text.data() + literal.text.size(), n);
      // A literal too large for int64 makes from_chars fail, and the next line reads it as a
      // double, with the loss of digits that brings.
      if (error == std::errc() && end == literal.text.data() + literal.text.size()) return n;
      return std::strtod(literal.text.c_str(), nullptr);
    }
    case language::ValueKind::kFloat: return std::strtod(literal.text.c_str(), nullptr);
    case language::ValueKind::kString:
    case language::ValueKind::kEnum: return boost::json::value(literal.text);
    case language::ValueKind::kBoolean: return literal.boolean;
    case language::ValueKind::kNull:
    // No variable values are available here, so a variable becomes null. ValueFromAST substitutes
    // the variables in lists and objects itself and does not send those here for custom scalars.
    case language::ValueKind::kVariable: return nullptr;
    case language::ValueKind::kList: {
      boost::json::array out;
      for (const language::Value& item : literal.list) out.push_back(LiteralToJSON(item));
      return out;
    }
    case language::ValueKind::kObject: {
      boost::json::object out;
      for (const language::ObjectField& field : literal.fields) out[field.name.value] = LiteralToJSON(field.value);
      return out;
    }
  }
  return nullptr;
}

}  // namespace

bool IsBuiltInScalar(std::string_view name) {
  return name == "Int" || name == "Float" || name == "String" || name == "Boolean" || name == "ID";
}

std::string Inspect(const boost::json::value& value) {
  std::string out;
  InspectInto(value, 0, out);
  return out;
}

std::string CutShort(std::string_view text) {
  std::string out;
  // The three extra bytes are for the dots. A character that straddles the limit can need a little
  // more, and then the string simply grows.
  out.reserve(std::min(text.size(), kMaxInspectLength + 3));
  AppendCut(text, out);
  return out;
}

// Lets std::to_chars find the shortest digits that read back as the same double, then places the
// decimal point by JavaScript's rules. With k digits and the point after digit n, 1500 comes as
// 1.5e+03 and gives digits "15", k = 2 and n = 4.
std::string FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Catches negative zero as well, which would otherwise keep its sign.
  if (value == 0) return "0";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  if (error != std::errc()) return "NaN";
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  std::string sign;
  if (text.starts_with('-')) {
    sign = "-";
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  // std::stoi accepts the sign and leading zeros that to_chars writes, as in "+03" or "-07".
  int exponent = std::stoi(std::string(text.substr(e + 1)));
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;
  std::string out;
  // Whole numbers are padded with zeros: "15" with n = 4 gives 1500. 1e21 has n = 22, so it goes
  // to the exponent form below.
  if (k <= n && n <= 21) {
    out = digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 12.5 has digits "125" and n = 2.
    out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small fractions get leading zeros: 0.00015 has digits "15" and n = -3, so three zeros follow
    // the point. 1e-7 has n = -6 and takes the exponent form.
    out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return sign + out;
}

// The enum test comes first and goes by kind; the scalars are then told apart by name. A custom
// scalar's value is returned without a check.
base::Result<boost::json::value> SerializeLeaf(const Type& type, const boost::json::value& value) {
  if (type.kind() == TypeKind::kEnum) {
    if (value.is_string() && type.FindEnumValue(value.get_string()) != nullptr) return value;
    return base::Fail(fmt::format("Enum \"{}\" cannot represent value: {}", type.name(), Inspect(value)));
  }
  const std::string& name = type.name();
  if (name == "Int") return SerializeInt(value);
  if (name == "Float") return SerializeFloat(value);
  if (name == "String") return SerializeString(value);
  if (name == "Boolean") return SerializeBoolean(value);
  if (name == "ID") return SerializeID(value);
  return value;
}

// Unlike SerializeLeaf, this does not convert between kinds: "5" and true are errors for Int. The
// exceptions are whole doubles for Int, integers for Float and whole numbers for ID.
base::Result<boost::json::value> ParseLeafValue(const Type& type, const boost::json::value& value) {
  const std::string& name = type.name();
  if (type.kind() == TypeKind::kEnum) {
    if (!value.is_string())
      return base::Fail(fmt::format("Enum \"{}\" cannot represent non-string value: {}.{}", name, Inspect(value),
                                    DidYouMeanEnumValue(type, Inspect(value))));
    std::string_view text = value.get_string();
    if (type.FindEnumValue(text) == nullptr)
      return base::Fail(fmt::format("Value \"{}\" does not exist in \"{}\" enum.{}", CutShort(text), name,
                                    DidYouMeanEnumValue(type, text)));
    return value;
  }
  if (name == "Int") {
    std::optional<double> number = AsNumber(value);
    if (!number || !IsInteger(*number))
      return base::Fail(fmt::format("Int cannot represent non-integer value: {}", Inspect(value)));
    // Each number is compared in the type it is stored in. Only the chosen arm runs, so a getter
    // is not called on a value of another kind.
    bool in_range = value.is_int64()    ? (value.get_int64() <= kMaxInt && value.get_int64() >= kMinInt)
                    : value.is_uint64() ? value.get_uint64() <= static_cast<uint64_t>(kMaxInt)
                                        : (*number <= kMaxInt && *number >= kMinInt);
    if (!in_range)
      return base::Fail(fmt::format("Int cannot represent non 32-bit signed integer value: {}", Inspect(value)));
    // A whole double is stored as an integer, so 3.0 and 3 give the same result.
    return boost::json::value(static_cast<int64_t>(*number));
  }
  if (name == "Float") {
    std::optional<double> number = AsNumber(value);
    if (!number || !std::isfinite(*number))
      return base::Fail(fmt::format("Float cannot represent non numeric value: {}", Inspect(value)));
    // Integers are widened, so a Float is a double in the result even when the request sent 3.
    return boost::json::value(*number);
  }
  if (name == "String") {
    if (!value.is_string())
      return base::Fail(fmt::format("String cannot represent a non string value: {}", Inspect(value)));
    return value;
  }
  if (name == "Boolean") {
    if (!value.is_bool())
      return base::Fail(fmt::format("Boolean cannot represent a non boolean value: {}", Inspect(value)));
    return value;
  }
  if (name == "ID") {
    if (value.is_string()) return value;
    if (value.is_int64()) return boost::json::value(std::to_string(value.get_int64()));
    if (value.is_uint64()) return boost::json::value(std::to_string(value.get_uint64()));
    if (value.is_double() && IsInteger(value.get_double()))
      return boost::json::value(FormatNumber(value.get_double()));
    return base::Fail(fmt::format("ID cannot represent value: {}", Inspect(value)));
  }
  return value;
}

// Judges the literal by its kind as well as its text, so "RED" in quotes is not an enum value. The
// Int branch refuses a float literal even when it is whole, whereas ParseLeafValue accepts 3.0.
base::Result<boost::json::value> ParseLeafLiteral(const Type& type, const language::Value& literal) {
  using language::ValueKind;
  const std::string& name = type.name();
  if (type.kind() == TypeKind::kEnum) {
    if (literal.kind != ValueKind::kEnum) {
      std::string printed = language::Print(literal);
      return base::Fail(fmt::format("Enum \"{}\" cannot represent non-enum value: {}.{}", name, printed,
                                    DidYouMeanEnumValue(type, printed)));
    }
    if (type.FindEnumValue(literal.text) == nullptr)
      return base::Fail(fmt::format("Value \"{}\" does not exist in \"{}\" enum.{}", literal.text, name,
                                    DidYouMeanEnumValue(type, literal.text)));
    return boost::json::value(literal.text);
  }
  if (name == "Int") {
    if (literal.kind != ValueKind::kInt)
      return base::Fail(fmt::format("Int cannot represent non-integer value: {}", language::Print(literal)));
    int64_t n = 0;
    auto [end, error] = std::from_chars(literal.text.data(), literal.text.data() + literal.text.size(), n);
    // Three failures share one message: text that overflows int64, text not fully used and a
    // number outside 32 bits. The first is why `error` must be tested before `n` is trusted.
    if (error != std::errc() || end != literal.text.data() + literal.text.size() || n > kMaxInt || n < kMinInt)
      return base::Fail(fmt::format("Int cannot represent non 32-bit signed integer value: {}", literal.text));
    return boost::json::value(n);
  }
  if (name == "Float") {
    if (literal.kind != ValueKind::kInt && literal.kind != ValueKind::kFloat)
      return base::Fail(fmt::format("Float cannot represent non numeric value: {}", language::Print(literal)));
    // strtod returns infinity for text such as 1e999, which the finite test then refuses.
    double number = std::strtod(literal.text.c_str(), nullptr);
    if (!std::isfinite(number))
      return base::Fail(fmt::format("Float cannot represent non numeric value: {}", literal.text));
    return boost::json::value(number);
  }
  if (name == "String") {
    if (literal.kind != ValueKind::kString)
      return base::Fail(fmt::format("String cannot represent a non string value: {}", language::Print(literal)));
    return boost::json::value(literal.text);
  }
  if (name == "Boolean") {
    if (literal.kind != ValueKind::kBoolean)
      return base::Fail(fmt::format("Boolean cannot represent a non boolean value: {}", language::Print(literal)));
    return boost::json::value(literal.boolean);
  }
  if (name == "ID") {
    // An integer literal is kept as its text, so no range applies: an ID longer than any int64
    // keeps all its digits.
    if (literal.kind != ValueKind::kString && literal.kind != ValueKind::kInt)
      return base::Fail(
          fmt::format("ID cannot represent a non-string and non-integer value: {}", language::Print(literal)));
    return boost::json::value(literal.text);
  }
  return LiteralToJSON(literal);
}

}  // namespace graphql
