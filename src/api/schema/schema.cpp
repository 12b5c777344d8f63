/*
 * Serves the embedded schema files as a span, and looks them up or joins them in table order.
 */
#include "api/schema/schema.h"

#include "api/schema/embedded.h"

namespace taldex::api::schema {

std::span<const File> Files() { return {kEmbeddedFiles, kEmbeddedFileCount}; }

std::vector<std::string_view> Names() {
  std::vector<std::string_view> names;
  names.reserve(kEmbeddedFileCount);
  for (const File& file : Files()) names.push_back(file.name);
  return names;
}

// Compares names exactly, case included; the first match wins.
std::optional<std::string_view> Contents(std::string_view name) {
  for (const File& file : Files())
    if (file.name == name) return file.contents;
  return std::nullopt;
}

std::string String() { return Join(Files()); }

std::string Join(std::span<const File> files) {
  std::string text;
  for (const File& file : files) {
    text.append(file.contents);
    // "a" and "b\n" join to "a\nb\n"; an empty file adds nothing.
    if (!file.contents.empty() && file.contents.back() != '\n') text.push_back('\n');
  }
  return text;
}

}  // namespace taldex::api::schema
