// What a resolver returns: a scalar (any JSON value; the executor checks and
// converts it to the field's type), a wrapper object, a list, null, an error
// or a deferred value.
//
// Resolvers rarely build a Resolved by hand: binding a resolver (bindings.h)
// converts its C++ return type with ToResolved():
//   - Resolved, boost::json::value, std::string, std::string_view, const char*,
//     bool, any integer or floating-point type: a scalar (or enum value name);
//   - std::nullopt, nullptr: null; std::optional<T>: null or T;
//   - std::vector<T>: a list of T;
//   - base::Error: an error; base::Result<T>: an error or T. The error's text
//     becomes the `message` of the answer's error entry, unchanged;
//   - Deferred<T>: a value that arrives later (batch loaders);
//   - std::shared_ptr<T> (null pointer: null) or any other class type T: a
//     wrapper object, answered by the fields bound for its GraphQL type;
//   - Typed<T> (made by graphql::As("Log", wrapper)): a wrapper object with its
//     GraphQL type named, needed where the field's type is an interface or
//     union whose possible types share the same C++ wrapper.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "base/result.h"
#include "graphql/execution/deferred.h"

namespace graphql {

// A wrapper object: a shared C++ object, its C++ type, and optionally the
// name of its GraphQL object type.
struct ObjectValue {
  std::shared_ptr<const void> object;
  std::type_index cpp_type = typeid(void);
  std::string type_name;  // empty: decided by the field's type and the bindings
};

class Resolved {
 public:
  enum class Kind { kNull, kScalar, kObject, kList, kError, kDeferred };

  Resolved() = default;  // null
  Resolved(boost::json::value scalar) : value_(std::move(scalar)) {  // NOLINT: implicit on purpose
    if (std::get<boost::json::value>(value_).is_null()) value_ = std::monostate{};
  }
  Resolved(ObjectValue object) : value_(std::move(object)) {}                 // NOLINT
  Resolved(std::vector<Resolved> list) : value_(std::move(list)) {}           // NOLINT
  Resolved(base::Error error) : value_(std::move(error)) {}                   // NOLINT
  Resolved(Deferred<Resolved> deferred) : value_(std::move(deferred)) {}      // NOLINT

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  const boost::json::value& scalar() const { return std::get<boost::json::value>(value_); }
  boost::json::value& scalar() { return std::get<boost::json::value>(value_); }
  const ObjectValue& object() const { return std::get<ObjectValue>(value_); }
  ObjectValue& object() { return std::get<ObjectValue>(value_); }
  const std::vector<Resolved>& list() const { return std::get<std::vector<Resolved>>(value_); }
  std::vector<Resolved>& list() { return std::get<std::vector<Resolved>>(value_); }
  const base::Error& error() const { return std::get<base::Error>(value_); }
  const Deferred<Resolved>& deferred() const { return std::get<Deferred<Resolved>>(value_); }

 private:
  std::variant<std::monostate, boost::json::value, ObjectValue, std::vector<Resolved>, base::Error,
               Deferred<Resolved>>
      value_;
};

// A wrapper object with its GraphQL type named; see As().
template <class T>
struct Typed {
  std::string type_name;
  T value;
};

// Names the GraphQL object type of a wrapper: `return graphql::As("LogHeader", LogResolver(log));`
template <class T>
Typed<std::decay_t<T>> As(std::string type_name, T&& value) {
  return Typed<std::decay_t<T>>{std::move(type_name), std::forward<T>(value)};
}

// Wraps a shared C++ object.
template <class T>
ObjectValue MakeObject(std::shared_ptr<const T> object, std::string type_name = {}) {
  return ObjectValue{std::move(object), typeid(T), std::move(type_name)};
}

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsTyped : std::false_type {};
template <class T>
struct IsTyped<Typed<T>> : std::true_type {};

template <class T>
constexpr bool kIsScalarLike =
    std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
    std::is_same_v<T, const char*> || std::is_same_v<T, char*> || std::is_same_v<T, boost::json::value> ||
    std::is_same_v<T, boost::json::object> || std::is_same_v<T, boost::json::array> ||
    std::is_same_v<T, boost::json::string>;

}  // namespace detail

template <class R>
Resolved ToResolved(R&& result);

namespace detail {

template <class T>
Resolved ObjectToResolved(std::shared_ptr<const T> object, std::string type_name = {}) {
  if (!object) return Resolved();
  return Resolved(MakeObject<T>(std::move(object), std::move(type_name)));
}

// A list of wrappers shares one allocation: items alias the moved vector.
template <class T, class A>
Resolved VectorToResolved(std::vector<T, A>&& items) {
  std::vector<Resolved> out;
  out.reserve(items.size());
  if constexpr (std::is_class_v<T> && !kIsScalarLike<T> && !IsOptional<T>::value && !IsVector<T>::value &&
                !IsSharedPtr<T>::value && !IsTyped<T>::value && !IsResult<T>::value && !IsDeferred<T>::value &&
                !std::is_same_v<T, Resolved> && !std::is_same_v<T, base::Error>) {
    auto owner = std::make_shared<const std::vector<T, A>>(std::move(items));
    for (const T& item : *owner) out.emplace_back(MakeObject<T>(std::shared_ptr<const T>(owner, &item)));
  } else {
    for (T& item : items) out.push_back(ToResolved(std::move(item)));
  }
  return Resolved(std::move(out));
}

}  // namespace detail

template <class R>
Resolved ToResolved(R&& result) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, Resolved>) {
    return std::forward<R>(result);
  } else if constexpr (std::is_same_v<T, base::Error>) {
    return Resolved(base::Error(result));
  } else if constexpr (detail::IsResult<T>::value) {
    if (!result) return Resolved(base::Error(result.error()));
    if constexpr (std::is_void_v<typename T::value_type>) {
      return Resolved();
    } else {
      return ToResolved(std::move(*result));
    }
  } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t> ||
                       std::is_same_v<T, std::monostate>) {
    return Resolved();
  } else if constexpr (std::is_same_v<T, bool>) {
    return Resolved(boost::json::value(result));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Resolved(boost::json::value(static_cast<int64_t>(result)));
  } else if constexpr (std::is_integral_v<T>) {
    return Resolved(boost::json::value(static_cast<uint64_t>(result)));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Resolved(boost::json::value(static_cast<double>(result)));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, boost::json::string>) {
    return Resolved(boost::json::value(boost::json::string_view(result.data(), result.size())));
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return result == nullptr ? Resolved() : Resolved(boost::json::value(boost::json::string_view(result)));
  } else if constexpr (std::is_same_v<T, boost::json::value> || std::is_same_v<T, boost::json::object> ||
                       std::is_same_v<T, boost::json::array>) {
    return Resolved(boost::json::value(std::forward<R>(result)));
  } else if constexpr (detail::IsOptional<T>::value) {
    if (!result) return Resolved();
    return ToResolved(std::move(*result));
  } else if constexpr (detail::IsVector<T>::value) {
    return detail::VectorToResolved(T(std::forward<R>(result)));
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    using E = std::remove_const_t<typename T::element_type>;
    return detail::ObjectToResolved<E>(std::shared_ptr<const E>(result));
  } else if constexpr (detail::IsTyped<T>::value) {
    using E = std::remove_cvref_t<decltype(result.value)>;
    if constexpr (detail::IsSharedPtr<E>::value) {
      using O = std::remove_const_t<typename E::element_type>;
      return detail::ObjectToResolved<O>(std::shared_ptr<const O>(result.value), result.type_name);
    } else {
      return detail::ObjectToResolved<E>(std::make_shared<const E>(std::move(result.value)), result.type_name);
    }
  } else if constexpr (detail::IsDeferred<T>::value) {
    using V = typename T::value_type;
    if constexpr (std::is_same_v<V, Resolved>) {
      return Resolved(result);
    } else {
      return Resolved(result.Then([](const base::Result<V>& value) -> base::Result<Resolved> {
        if (!value) return base::Fail(value.error());
        return ToResolved(V(*value));
      }));
    }
  } else if constexpr (std::is_class_v<T>) {
    return detail::ObjectToResolved<T>(std::make_shared<const T>(std::forward<R>(result)));
  } else {
    static_assert(std::is_class_v<T>, "unsupported resolver result type");
  }
}

}  // namespace graphql
