// Binding C++ resolvers to the schema's object types and fields.
//
//   graphql::Bindings bindings;
//   bindings.Object<QueryResolver>("Query")          // a root type: the object is made with
//       .Field("book", &QueryResolver::Book,         // make_shared<QueryResolver>() unless Root() gives one
//              graphql::kBlocking)                   // may block (a database call): runs on a worker
//       .Field("genres", &QueryResolver::Genres);
//   bindings.Object<BookResolver>("Book")
//       .Field("title", &BookResolver::Title)        // in-memory: runs inline, no thread hop
//       .Field("pages", [](const BookResolver& b) { return b.Pages(); });
//
// A resolver is a member function of the wrapper (or a callable taking
// `const T&` first), with any of these parameter lists:
//   ()   (const base::Context&)   (const graphql::Arguments&)   (const base::Context&, const graphql::Arguments&)
// and any return type that ToResolved() accepts (resolved.h): scalars,
// wrappers, lists, optionals, base::Result<T>, Deferred<T>.
//
// The context is the request's (the application's values, batch loaders, the
// cancellation). The
// arguments are coerced to the schema's types with defaults filled in
// (record.h).
//
// Fields of types without a binding are read from JSON objects by name, so a
// resolver may also answer an object type with a boost::json::object.
//
// Executor::Create checks the bindings against the schema: each bound type and
// field must exist, every field of a bound type must be bound, and the query
// and mutation types must be bound completely.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/context.h"
#include "graphql/execution/record.h"
#include "graphql/execution/resolved.h"

namespace graphql {

struct FieldOptions {
  // The resolver may block (database or network call): the executor runs it on
  // a worker thread, at most ExecutorOptions::max_in_flight at a time per
  // request, so that siblings proceed concurrently. Without it the resolver
  // runs inline on the request's thread (the fast path for in-memory fields).
  bool blocking = false;
};
inline constexpr FieldOptions kBlocking{.blocking = true};

// A type-erased resolver: parent object, context, arguments.
using FieldResolver = std::function<Resolved(const void* parent, const base::Context&, const Arguments&)>;

// A field bound to a data member that holds text, a number or a flag, of a
// standard-layout wrapper: the executor reads the member in place instead of
// calling `resolve` (which gives the same value), the fast path of the
// commonest fields.
struct MemberLeaf {
  enum class Kind : uint8_t { kNone, kString, kOptionalString, kInt64, kInt32, kDouble, kBool };
  Kind kind = Kind::kNone;
  // The member's address within a parent object; `member` holds the member pointer.
  const void* (*locate)(const void* parent, const MemberLeaf& leaf) = nullptr;
  std::array<unsigned char, 16> member{};
  // A standard-layout wrapper has its member at one offset in every object:
  // learnt from the first object read, it saves the call to locate (which
  // costs more than the rest of the field).
  mutable std::atomic<std::ptrdiff_t> offset{-1};

  MemberLeaf() = default;
  MemberLeaf(const MemberLeaf& other)
      : kind(other.kind),
        locate(other.locate),
        member(other.member),
        offset(other.offset.load(std::memory_order_relaxed)) {}
  MemberLeaf& operator=(const MemberLeaf& other) {
    kind = other.kind;
    locate = other.locate;
    member = other.member;
    offset.store(other.offset.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  const void* Locate(const void* parent) const {
    std::ptrdiff_t known = offset.load(std::memory_order_relaxed);
    if (known >= 0) return static_cast<const char*>(parent) + known;
    const void* at = locate(parent, *this);
    offset.store(static_cast<const char*>(at) - static_cast<const char*>(parent), std::memory_order_relaxed);
    return at;
  }
};

struct FieldBinding {
  std::string name;
  FieldResolver resolve;
  FieldOptions options;
  MemberLeaf member;
};

struct ObjectBinding {
  std::string type_name;
  std::type_index cpp_type = typeid(void);
  std::vector<FieldBinding> fields;
  // The value of this type when it is a root operation type.
  std::function<std::shared_ptr<const void>()> make_root;
  // Object<T>() was called for this type with two different T.
  bool conflicting_types = false;
};

namespace detail {

// A result that refers into the parent object (a data member, or a const
// reference a member function returns): strings are borrowed, not copied.
template <class V>
Resolved BorrowResolved(const V& value) {
  if constexpr (std::is_same_v<V, std::string>) {
    return Resolved::BorrowString(value);
  } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
    return value ? Resolved::BorrowString(*value) : Resolved();
  } else {
    return ToResolved(value);
  }
}

template <class Result>
Resolved ResultToResolved(Result&& result) {
  if constexpr (std::is_lvalue_reference_v<Result> && std::is_const_v<std::remove_reference_t<Result>>) {
    return BorrowResolved(result);
  } else {
    return ToResolved(std::forward<Result>(result));
  }
}

template <class T, class M>
const void* LocateMember(const void* parent, const MemberLeaf& leaf) {
  M T::*pointer;
  std::memcpy(&pointer, leaf.member.data(), sizeof(pointer));
  return &(static_cast<const T*>(parent)->*pointer);
}

// The MemberLeaf of a resolver that is a data member of a kind it knows; kNone otherwise.
template <class T, class F>
MemberLeaf MemberLeafOf(const F& resolver) {
  MemberLeaf leaf;
  // Only where the offset is fixed: the call to locate costs more than a resolver call.
  if constexpr (std::is_member_object_pointer_v<F> && std::is_standard_layout_v<T> &&
                sizeof(F) <= sizeof(leaf.member)) {
    using M = std::remove_cvref_t<decltype(std::declval<const T&>().*resolver)>;
    using Kind = MemberLeaf::Kind;
    if constexpr (std::is_same_v<M, std::string>) leaf.kind = Kind::kString;
    else if constexpr (std::is_same_v<M, std::optional<std::string>>) leaf.kind = Kind::kOptionalString;
    else if constexpr (std::is_same_v<M, bool>) leaf.kind = Kind::kBool;
    else if constexpr (std::is_same_v<M, int64_t>) leaf.kind = Kind::kInt64;
    else if constexpr (std::is_same_v<M, int32_t>) leaf.kind = Kind::kInt32;
    else if constexpr (std::is_same_v<M, double>) leaf.kind = Kind::kDouble;
    if (leaf.kind != Kind::kNone) {
      leaf.locate = &LocateMember<T, M>;
      std::memcpy(leaf.member.data(), &resolver, sizeof(resolver));
    }
  }
  return leaf;
}

template <class T, class F>
FieldResolver AdaptResolver(F resolver) {
  return [resolver = std::move(resolver)](const void* parent, const base::Context& ctx,
                                          const Arguments& args) -> Resolved {
    const T& self = *static_cast<const T*>(parent);
    if constexpr (std::is_member_function_pointer_v<F>) {
      if constexpr (std::is_invocable_v<F, const T&, const base::Context&, const Arguments&>) {
        return ResultToResolved<decltype(std::invoke(resolver, self, ctx, args))>(std::invoke(resolver, self, ctx, args));
      } else if constexpr (std::is_invocable_v<F, const T&, const Arguments&>) {
        return ResultToResolved<decltype(std::invoke(resolver, self, args))>(std::invoke(resolver, self, args));
      } else if constexpr (std::is_invocable_v<F, const T&, const base::Context&>) {
        return ResultToResolved<decltype(std::invoke(resolver, self, ctx))>(std::invoke(resolver, self, ctx));
      } else {
        static_assert(std::is_invocable_v<F, const T&>,
                      "a resolver member must be const and take (), (ctx), (args) or (ctx, args)");
        return ResultToResolved<decltype(std::invoke(resolver, self))>(std::invoke(resolver, self));
      }
    } else if constexpr (std::is_member_object_pointer_v<F>) {
      return BorrowResolved(self.*resolver);
    } else if constexpr (std::is_invocable_v<const F&, const T&, const base::Context&, const Arguments&>) {
      return ToResolved(resolver(self, ctx, args));
    } else if constexpr (std::is_invocable_v<const F&, const T&, const Arguments&>) {
      return ToResolved(resolver(self, args));
    } else if constexpr (std::is_invocable_v<const F&, const T&, const base::Context&>) {
      return ToResolved(resolver(self, ctx));
    } else {
      static_assert(std::is_invocable_v<const F&, const T&>,
                    "a resolver takes (const T&) and optionally (ctx), (args) or (ctx, args)");
      return ToResolved(resolver(self));
    }
  };
}

}  // namespace detail

template <class T>
class ObjectBinder {
 public:
  explicit ObjectBinder(ObjectBinding& binding) : binding_(&binding) {}

  // Binds one field; see the file comment for the accepted resolvers.
  template <class F>
  ObjectBinder& Field(std::string name, F resolver, FieldOptions options = {}) {
    MemberLeaf member = detail::MemberLeafOf<T>(resolver);
    binding_->fields.push_back(
        FieldBinding{std::move(name), detail::AdaptResolver<T>(std::move(resolver)), options, member});
    return *this;
  }

  // The object that answers this type's fields when it is a root type.
  ObjectBinder& Root(std::shared_ptr<const T> root) {
    binding_->make_root = [root = std::move(root)]() -> std::shared_ptr<const void> { return root; };
    return *this;
  }

 private:
  ObjectBinding* binding_;
};

class Bindings {
 public:
  // Starts (or continues) the binding of GraphQL object type type_name to the
  // C++ wrapper T. The same T may be bound to several types.
  template <class T>
  ObjectBinder<T> Object(std::string type_name) {
    ObjectBinding& binding = objects_[type_name];
    if (binding.cpp_type != typeid(void) && binding.cpp_type != typeid(T)) binding.conflicting_types = true;
    binding.type_name = type_name;
    binding.cpp_type = typeid(T);
    if constexpr (std::is_default_constructible_v<T>) {
      if (!binding.make_root)
        binding.make_root = []() -> std::shared_ptr<const void> { return std::make_shared<const T>(); };
    }
    return ObjectBinder<T>(binding);
  }

  const std::map<std::string, ObjectBinding, std::less<>>& objects() const { return objects_; }

 private:
  std::map<std::string, ObjectBinding, std::less<>> objects_;
};

}  // namespace graphql
