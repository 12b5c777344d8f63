// The GraphQL schema of the archive: the schema files compiled into the
// program, each under its name ("root.graphql" with the root types and the
// schema block, "types/<group>.graphql" with one group of types each), and
// their joining into the one text that the engine checks at start-up.
//
// The `#` comment lines above types, fields and arguments are their
// descriptions, which introspection and the explorer page show.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace taldex::api::schema {

// One schema file: its name relative to the schema folder and its contents.
struct File {
  std::string_view name;
  std::string_view contents;
};

// Every schema file of the program, in no particular order.
std::span<const File> Files();

// The names of all schema files, in the order of Files().
std::vector<std::string_view> Names();

// The contents of the file with that name; none when there is no such file.
std::optional<std::string_view> Contents(std::string_view name);

// The whole schema text: the files of Files() joined with Join.
std::string String();

// The files' contents one after another, in the given order; each non-empty
// contents whose last byte is not a line feed is followed by one, so every
// file begins on a line of its own.
std::string Join(std::span<const File> files);

}  // namespace taldex::api::schema
