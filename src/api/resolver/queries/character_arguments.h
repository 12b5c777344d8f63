// The argument records of the character queries. A nullable argument or input
// field is an optional member: left out and null are both none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graphql/execution/record.h"

namespace taldex::api::queries {

// character(id: String, nick: String)
struct CharacterArgs {
  std::optional<std::string> id;
  std::optional<std::string> nick;

  static CharacterArgs FromRecord(const graphql::Record& record);
};

// input CharactersFilter
struct CharactersFilter {
  std::optional<std::vector<std::string>> ids;
  std::optional<std::vector<std::string>> nicks;
  std::optional<std::vector<std::string>> names;
  std::optional<std::string> author;
  std::optional<std::string> search;
  std::optional<bool> logged;

  static CharactersFilter FromRecord(const graphql::Record& record);
};

// characters(filter: CharactersFilter)
struct CharactersArgs {
  std::optional<CharactersFilter> filter;

  static CharactersArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::queries
