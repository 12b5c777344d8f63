/*
 * Converts the GraphQL records of the character queries into typed arguments, keeping what the
 * client left out as none.
 */
#include "api/resolver/queries/character_arguments.h"

namespace taldex::api::queries {

CharacterArgs CharacterArgs::FromRecord(const graphql::Record& record) {
  // Both or neither may be set here; QueryResolver::Character refuses those cases.
  return {.id = record.Optional<std::string>("id"), .nick = record.Optional<std::string>("nick")};
}

CharactersFilter CharactersFilter::FromRecord(const graphql::Record& record) {
  using Strings = std::vector<std::string>;
  // Designated initializers must keep the order in which the struct declares its fields.
  return {.ids = record.Optional<Strings>("ids"),
          .nicks = record.Optional<Strings>("nicks"),
          .names = record.Optional<Strings>("names"),
          .author = record.Optional<std::string>("author"),
          .search = record.Optional<std::string>("search"),
          .logged = record.Optional<bool>("logged")};
}

CharactersArgs CharactersArgs::FromRecord(const graphql::Record& record) {
  CharactersArgs args;
  // Without this test a missing filter would look like an empty one, and Characters calls a
  // different model function for each.
  if (auto filter = record.Optional<graphql::Record>("filter")) args.filter = CharactersFilter::FromRecord(*filter);
  return args;
}

}  // namespace taldex::api::queries
