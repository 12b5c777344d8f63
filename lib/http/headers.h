// An ordered list of HTTP header fields with case-insensitive names.
//
// Several fields of one name may stand side by side (Set-Cookie); order is kept
// as added, which is the order they go on the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// ASCII case-insensitive equality, the way header names and methods of other
// cases compare.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // The value of the first field called name, or none.
  std::optional<std::string_view> Get(std::string_view name) const;
  // The values of every field called name, in order.
  std::vector<std::string_view> GetAll(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  // Replaces every field called name by one field.
  void Set(std::string_view name, std::string_view value);
  // Appends a field, keeping those of the same name.
  void Add(std::string_view name, std::string_view value);
  void Remove(std::string_view name);

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace http
