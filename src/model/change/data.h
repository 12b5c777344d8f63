// The details of one change: a document of named values, any of which may be
// null (an optional input that was not given), or no details at all.
//
//   change::Data data{{"logged", false}, {"hub", false}, {"location", location}, {"event", nullptr}};
//
// where location is a std::optional<std::string> (none gives null). Values are
// kept in the order given, which is the order in which they are stored. Data
// read back from the database may hold any stored value; it is kept as stored.
//
// A Data is immutable and cheap to copy: copies share one BSON document.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/time.h"
#include "mongo/doc.h"

namespace mongo {
class Builder;
}

namespace taldex::change {

// One named value of a change's details.
class Value {
 public:
  using Variant =
      std::variant<std::monostate, bool, int64_t, double, std::string, base::Time, std::vector<std::string>>;

  Value(std::nullptr_t) {}  // NOLINT: null
  Value(bool value) : value_(value) {}  // NOLINT
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I value) : value_(static_cast<int64_t>(value)) {}  // NOLINT
  Value(double value) : value_(value) {}  // NOLINT
  Value(const char* value) : value_(std::string(value)) {}  // NOLINT
  Value(std::string_view value) : value_(std::string(value)) {}  // NOLINT
  Value(std::string value) : value_(std::move(value)) {}  // NOLINT
  Value(const base::Time& value) : value_(value) {}  // NOLINT
  Value(std::vector<std::string> value) : value_(std::move(value)) {}  // NOLINT
  // None is null; a value is that value.
  template <class T>
  Value(const std::optional<T>& value) {  // NOLINT
    if (value) *this = Value(*value);
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  const Variant& variant() const { return value_; }

 private:
  Variant value_;
};

class Data {
 public:
  using Field = std::pair<std::string, Value>;

  // No details: the stored change has no data key.
  Data() = default;
  // A document of the named values, in this order.
  Data(std::initializer_list<Field> fields);  // NOLINT: reads as a literal
  explicit Data(const std::vector<Field>& fields);
  // A copy of an existing document.
  static Data FromDoc(mongo::DocView document);
  // A copy of any stored value (a document in practice).
  static Data FromElement(const mongo::Element& value);

  // Whether there are details at all.
  bool present() const { return boxed_ != nullptr; }
  // The details when they are a document; the empty document otherwise.
  mongo::DocView doc() const;
  // The stored value itself; none when absent.
  std::optional<mongo::Element> value() const;
  // Appends the details under key; nothing when absent.
  void AppendTo(mongo::Builder& builder, std::string_view key) const;
  // Relaxed extended JSON of the value ("" when absent), for messages and tests.
  std::string ToJson() const;

  friend bool operator==(const Data& a, const Data& b);

 private:
  // {"v": <value>}: boxing keeps values of every type, documents or not.
  std::shared_ptr<const mongo::Doc> boxed_;
};

}  // namespace taldex::change
