// The coerced arguments of a field, and input objects within them, as a record
// of named members.
//
//   std::optional<std::string> name = args.Optional<std::string>("name");  // left out or null: nullopt
//   std::string id = args.Required<std::string>("id");                     // a non-null argument
//   std::optional<graphql::Record> input = args.Optional<graphql::Record>("input");
//   std::optional<std::vector<std::string>> ids = args.Optional<std::vector<std::string>>("ids");
//
// Values are already coerced to the schema's types, and defaults are filled in:
// `Int` is int64_t-compatible (any integer type may be asked for), `Float` is
// double, `ID` and enum values are strings, lists are std::vector<T> (with
// std::optional<T> items for nullable items), input objects are Records.
// A member the client left out and one it sent as null both give nullopt;
// Contains() tells them apart where that matters.
//
// A Record shares its values: copies are cheap and refer to the same members,
// so the plans of many aliases with the same arguments hold them once.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace graphql {

class Record;

// How a coerced input value becomes T; specialise for own types.
template <class T, class Enable = void>
struct InputTraits;

class Record {
 public:
  Record() = default;
  explicit Record(boost::json::object values)
      : values_(values.empty() ? nullptr : std::make_shared<const boost::json::object>(std::move(values))) {}

  // The member converted to T; nullopt when it was left out or is null.
  template <class T>
  std::optional<T> Optional(std::string_view name) const {
    const boost::json::value* value = Find(name);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return InputTraits<T>::From(*value);
  }

  // The member converted to T, for members of non-null type (coercion has
  // ensured they are there). A missing or null member gives T{}.
  template <class T>
  T Required(std::string_view name) const {
    std::optional<T> value = Optional<T>(name);
    return value ? std::move(*value) : T{};
  }

  // Whether the member was given at all (also as null) or has a default.
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // The raw coerced value, or null when absent.
  const boost::json::value* Find(std::string_view name) const {
    return values_ ? values_->if_contains(name) : nullptr;
  }
  const boost::json::object& values() const { return values_ ? *values_ : Empty(); }

 private:
  static const boost::json::object& Empty() {
    static const boost::json::object empty;
    return empty;
  }

  std::shared_ptr<const boost::json::object> values_;
};

using Arguments = Record;

template <>
struct InputTraits<boost::json::value> {
  static boost::json::value From(const boost::json::value& value) { return value; }
};
template <>
struct InputTraits<std::string> {
  static std::string From(const boost::json::value& value) {
    return value.is_string() ? std::string(value.get_string()) : std::string();
  }
};
template <>
struct InputTraits<bool> {
  static bool From(const boost::json::value& value) { return value.is_bool() && value.get_bool(); }
};
template <class T>
struct InputTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T From(const boost::json::value& value) {
    if (value.is_int64()) return static_cast<T>(value.get_int64());
    if (value.is_uint64()) return static_cast<T>(value.get_uint64());
    if (value.is_double()) return static_cast<T>(value.get_double());
    return T{};
  }
};
template <class T>
struct InputTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static T From(const boost::json::value& value) {
    if (value.is_double()) return static_cast<T>(value.get_double());
    if (value.is_int64()) return static_cast<T>(value.get_int64());
    if (value.is_uint64()) return static_cast<T>(value.get_uint64());
    return T{};
  }
};
template <>
struct InputTraits<Record> {
  static Record From(const boost::json::value& value) {
    return value.is_object() ? Record(value.get_object()) : Record();
  }
};
template <class T>
struct InputTraits<std::optional<T>> {
  static std::optional<T> From(const boost::json::value& value) {
    if (value.is_null()) return std::nullopt;
    return InputTraits<T>::From(value);
  }
};
template <class T>
struct InputTraits<std::vector<T>> {
  static std::vector<T> From(const boost::json::value& value) {
    std::vector<T> out;
    if (!value.is_array()) {
      out.push_back(InputTraits<T>::From(value));
      return out;
    }
    out.reserve(value.get_array().size());
    for (const boost::json::value& item : value.get_array()) out.push_back(InputTraits<T>::From(item));
    return out;
  }
};

}  // namespace graphql
