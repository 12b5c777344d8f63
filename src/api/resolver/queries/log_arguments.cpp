/*
 * Converts the GraphQL records of the log and post queries into typed arguments; required fields
 * become plain members, nullable ones optionals.
 */
#include "api/resolver/queries/log_arguments.h"

namespace taldex::api::queries {

LogArgs LogArgs::FromRecord(const graphql::Record& record) { return {.id = record.Required<std::string>("id")}; }

LogsFilter LogsFilter::FromRecord(const graphql::Record& record) {
  using Strings = std::vector<std::string>;
  // Values are taken as they come: a negative limit is refused later, in Logs. An absent limit
  // must stay none, as LimitOf reads 0 as the client's own choice and would not apply the default
  // of 100.
  return {.search = record.Optional<std::string>("search"),
          .characters = record.Optional<Strings>("characters"),
          .channels = record.Optional<Strings>("channels"),
          .events = record.Optional<Strings>("events"),
          .open = record.Optional<bool>("open"),
          .limit = record.Optional<int32_t>("limit")};
}

LogsArgs LogsArgs::FromRecord(const graphql::Record& record) {
  LogsArgs args;
  if (auto filter = record.Optional<graphql::Record>("filter")) args.filter = LogsFilter::FromRecord(*filter);
  return args;
}

PostArgs PostArgs::FromRecord(const graphql::Record& record) { return {.id = record.Required<std::string>("id")}; }

PostsArgs PostsArgs::FromRecord(const graphql::Record& record) {
  return {.ids = record.Required<std::vector<std::string>>("ids")};
}

}  // namespace taldex::api::queries
