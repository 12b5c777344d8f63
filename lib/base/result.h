// Errors as values: every fallible operation returns Result<T> (or Status).
//
// An Error carries the text that reaches clients unchanged. The few errors that
// callers must recognise (a store's "not found", the timeline's errors) are
// ErrorKind constants; an Error made from one compares to it by identity, never
// by text, so two kinds with the same text stay distinct.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace base {

// A named error; define one as a namespace-scope constant and compare with Error::Is.
struct ErrorKind {
  const char* text;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  // Implicit on purpose: `return std::unexpected(kNotFound);` reads well.
  Error(const ErrorKind& kind) : message_(kind.text), kind_(&kind) {}  // NOLINT
  Error(const ErrorKind& kind, std::string message) : message_(std::move(message)), kind_(&kind) {}

  const std::string& message() const { return message_; }
  bool Is(const ErrorKind& kind) const { return kind_ == &kind; }
  const ErrorKind* kind() const { return kind_; }

 private:
  std::string message_;
  const ErrorKind* kind_ = nullptr;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> Fail(const ErrorKind& kind) { return std::unexpected(Error(kind)); }
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }
inline Status Ok() { return {}; }

}  // namespace base
