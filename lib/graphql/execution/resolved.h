// What a resolver returns: a scalar (any JSON value; the executor checks and
// converts it to the field's type), a wrapper object, a list, null, an error
// or a deferred value.
//
// Resolvers rarely build a Resolved by hand: binding a resolver (bindings.h)
// converts its C++ return type with ToResolved():
//   - Resolved, boost::json::value, std::string, std::string_view, const char*,
//     bool, any integer or floating-point type: a scalar (or enum value name);
//   - std::nullopt, nullptr: null; std::optional<T>: null or T;
//   - std::vector<T>: a list of T; std::shared_ptr<const std::vector<T>>: the
//     same without copying the items (see SharedList);
//   - base::Error: an error; base::Result<T>: an error or T. The error's text
//     becomes the `message` of the answer's error entry, unchanged;
//   - Deferred<T>: a value that arrives later (batch loaders);
//   - std::shared_ptr<T> (null pointer: null) or any other class type T: a
//     wrapper object, answered by the fields bound for its GraphQL type;
//   - Typed<T> (made by graphql::As("Novel", wrapper)): a wrapper object with its
//     GraphQL type named, needed where the field's type is an interface or
//     union whose possible types share the same C++ wrapper.
#pragma once

#include <boost/json/value.hpp>

#include <climits>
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
  // Empty: decided by the field's type and the bindings. Else an interned
  // name (see InternTypeName), valid for the life of the process.
  std::string_view type_name;
};

// A copy of name that lives as long as the process; the same name gives the same copy.
std::string_view InternTypeName(std::string_view name);

class Resolved {
 public:
  enum class Kind { kNull, kScalar, kObject, kList, kError, kDeferred };

  // A string that lives at least as long as the object whose field answered it.
  struct Borrowed {
    const char* data;
    size_t size;
  };
  // Alternatives 1 to 6 are scalars.
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Borrowed, boost::json::value,
                               ObjectValue, std::vector<Resolved>, base::Error, Deferred<Resolved>>;

  Resolved() = default;  // null
  Resolved(boost::json::value scalar) {  // NOLINT: implicit on purpose
    if (!scalar.is_null()) value_ = std::move(scalar);
  }
  Resolved(ObjectValue object) : value_(std::move(object)) {}             // NOLINT
  Resolved(std::vector<Resolved> list) : value_(std::move(list)) {}       // NOLINT
  Resolved(base::Error error) : value_(std::move(error)) {}               // NOLINT
  Resolved(Deferred<Resolved> deferred) : value_(std::move(deferred)) {}  // NOLINT

  static Resolved Bool(bool value) { return Resolved(std::in_place_index<1>, value); }
  static Resolved Int(int64_t value) { return Resolved(std::in_place_index<2>, value); }
  static Resolved Float(double value) { return Resolved(std::in_place_index<3>, value); }
  static Resolved String(std::string value) { return Resolved(std::in_place_index<4>, std::move(value)); }
  // Only for text owned by the parent object (the engine copies it while the
  // parent is alive); see bindings.h.
  static Resolved BorrowString(std::string_view value) {
    return Resolved(std::in_place_index<5>, Borrowed{value.data(), value.size()});
  }

  Kind kind() const {
    size_t index = value_.index();
    if (index == 0) return Kind::kNull;
    if (index <= 6) return Kind::kScalar;
    return static_cast<Kind>(index - 5);
  }
  bool is_null() const { return value_.index() == 0; }
  // Any scalar as a JSON value (null for other kinds).
  boost::json::value ScalarToJSON() const;
  // Turns a borrowed string into an owned one.
  void Own();

  const ObjectValue& object() const { return std::get<ObjectValue>(value_); }
  ObjectValue& object() { return std::get<ObjectValue>(value_); }
  const std::vector<Resolved>& list() const { return std::get<std::vector<Resolved>>(value_); }
  std::vector<Resolved>& list() { return std::get<std::vector<Resolved>>(value_); }
  const base::Error& error() const { return std::get<base::Error>(value_); }
  const Deferred<Resolved>& deferred() const { return std::get<Deferred<Resolved>>(value_); }
  const Storage& storage() const { return value_; }
  Storage& storage() { return value_; }

 private:
  template <size_t I, class... A>
  explicit Resolved(std::in_place_index_t<I> index, A&&... args) : value_(index, std::forward<A>(args)...) {}
  Storage value_;
};

inline boost::json::value Resolved::ScalarToJSON() const {
  switch (value_.index()) {
    case 1: return std::get<1>(value_);
    case 2: return std::get<2>(value_);
    case 3: return std::get<3>(value_);
    case 4: return boost::json::value(boost::json::string_view(std::get<4>(value_)));
    case 5: return boost::json::value(boost::json::string_view(std::get<5>(value_).data, std::get<5>(value_).size));
    case 6: return std::get<6>(value_);
    default: return nullptr;
  }
}

inline void Resolved::Own() {
  if (value_.index() == 5) {
    Borrowed borrowed = std::get<5>(value_);
    value_.emplace<4>(borrowed.data, borrowed.size);
  } else if (value_.index() == 8) {
    for (Resolved& item : std::get<8>(value_)) item.Own();
  }
}

// A wrapper object with its GraphQL type named; see As().
template <class T>
struct Typed {
  std::string type_name;
  T value;
};

// Names the GraphQL object type of a wrapper: `return graphql::As("Novel", BookResolver(book));`
template <class T>
Typed<std::decay_t<T>> As(std::string type_name, T&& value) {
  return Typed<std::decay_t<T>>{std::move(type_name), std::forward<T>(value)};
}

// Wraps a shared C++ object.
template <class T>
ObjectValue MakeObject(std::shared_ptr<const T> object, std::string_view type_name = {}) {
  return ObjectValue{std::move(object), typeid(T), type_name.empty() ? type_name : InternTypeName(type_name)};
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
Resolved ObjectToResolved(std::shared_ptr<const T> object, std::string_view type_name = {}) {
  if (!object) return Resolved();
  return Resolved(MakeObject<T>(std::move(object), type_name));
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

// A list of wrappers that already live in a shared vector: the items alias
// the vector, nothing is copied. ToResolved does this for a
// std::shared_ptr<const std::vector<T>> too.
template <class T, class A>
Resolved SharedList(std::shared_ptr<const std::vector<T, A>> items) {
  if (!items) return Resolved();
  std::vector<Resolved> out;
  out.reserve(items->size());
  for (const T& item : *items) out.emplace_back(MakeObject<T>(std::shared_ptr<const T>(items, &item)));
  return Resolved(std::move(out));
}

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
    return Resolved::Bool(result);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Resolved::Int(static_cast<int64_t>(result));
  } else if constexpr (std::is_integral_v<T>) {
    if (static_cast<uint64_t>(result) <= static_cast<uint64_t>(INT64_MAX))
      return Resolved::Int(static_cast<int64_t>(result));
    return Resolved(boost::json::value(static_cast<uint64_t>(result)));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Resolved::Float(static_cast<double>(result));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Resolved::String(std::string(std::forward<R>(result)));
  } else if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, boost::json::string>) {
    return Resolved::String(std::string(result.data(), result.size()));
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return result == nullptr ? Resolved() : Resolved::String(std::string(result));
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
    if constexpr (detail::IsVector<E>::value) {
      return SharedList(std::shared_ptr<const E>(result));
    } else {
      return detail::ObjectToResolved<E>(std::shared_ptr<const E>(result));
    }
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
