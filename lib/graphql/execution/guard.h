// The one guard around the application's code that the engine calls:
// resolvers, batch functions and the callbacks of Deferred::Then. An
// exception never crosses into the engine: it becomes an error value, whose
// text (what() of a std::exception, else `fallback`) is the field's error.
#pragma once

#include <exception>
#include <expected>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace graphql {
class Resolved;
}

namespace graphql::detail {

template <class U>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<std::expected<U, base::Error>> : std::true_type {};

// What Guarded returns for f's result R: R itself when it can hold an error
// (a base::Result, a Resolved), else base::Result<R>.
template <class R>
using GuardedResult = std::conditional_t<IsResult<R>::value || std::is_same_v<R, Resolved>, R, base::Result<R>>;

template <class R>
R ErrorValue(base::Error error) {
  if constexpr (IsResult<R>::value) {
    return R(std::unexpected(std::move(error)));
  } else {
    return R(std::move(error));
  }
}

// f(), or the exception it threw as an error value.
template <class F>
[[gnu::always_inline]] inline GuardedResult<std::invoke_result_t<F>> Guarded(F&& f, const char* fallback) {
  using Out = GuardedResult<std::invoke_result_t<F>>;
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& exception) {
    return ErrorValue<Out>(base::Error(exception.what()));
  } catch (...) {
    return ErrorValue<Out>(base::Error(fallback));
  }
}

}  // namespace graphql::detail
