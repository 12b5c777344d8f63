/*
 * Keeps fields in a plain vector and finds them by a linear scan that ignores ASCII case. Lookups
 * return views into the stored strings, so a later Set, Add or Remove may leave them dangling.
 */
#include "http/headers.h"

#include <algorithm>

namespace http {

namespace {
char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerASCII(x) == LowerASCII(y); });
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (EqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

std::vector<std::string_view> Headers::GetAll(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [key, value] : fields_)
    if (EqualsIgnoreCase(key, name)) out.push_back(value);
  return out;
}

// The new field goes to the end, not to the old one's place. Remove runs before Add copies, so
// name and value must not view this object's own fields.
void Headers::Set(std::string_view name, std::string_view value) {
  Remove(name);
  Add(name, value);
}

void Headers::Add(std::string_view name, std::string_view value) { fields_.emplace_back(name, value); }

void Headers::Remove(std::string_view name) {
  std::erase_if(fields_, [name](const Field& field) { return EqualsIgnoreCase(field.first, name); });
}

}  // namespace http
