// The argument records of the log and post queries. A nullable argument or
// input field is an optional member: left out and null are both none, which
// the resolver tells apart from an empty list, an empty string or 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphql/execution/record.h"

namespace taldex::api::queries {

// log(id: String!)
struct LogArgs {
  std::string id;

  static LogArgs FromRecord(const graphql::Record& record);
};

// The most logs that logs returns when the client names no limit, unless the
// filter narrows the listing by search, channels, characters or events.
inline constexpr int32_t kDefaultLogsLimit = 100;

// input LogsFilter
struct LogsFilter {
  std::optional<std::string> search;
  std::optional<std::vector<std::string>> characters;
  std::optional<std::vector<std::string>> channels;
  std::optional<std::vector<std::string>> events;
  std::optional<bool> open;
  std::optional<int32_t> limit;

  static LogsFilter FromRecord(const graphql::Record& record);
};

// logs(filter: LogsFilter)
struct LogsArgs {
  std::optional<LogsFilter> filter;

  static LogsArgs FromRecord(const graphql::Record& record);
};

// post(id: String!)
struct PostArgs {
  std::string id;

  static PostArgs FromRecord(const graphql::Record& record);
};

// posts(ids: [String!]!)
struct PostsArgs {
  std::vector<std::string> ids;

  static PostsArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::queries
