// The argument records of the file queries. A nullable argument or input field
// is an optional member: left out and null are both none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graphql/execution/record.h"

namespace taldex::api::queries {

// file(id: String!)
struct FileArgs {
  std::string id;

  static FileArgs FromRecord(const graphql::Record& record);
};

// input FilesFilter
struct FilesFilter {
  std::optional<bool> public_;  // the field `public`
  std::optional<std::vector<std::string>> mimeTypes;

  static FilesFilter FromRecord(const graphql::Record& record);
};

// files(filter: FilesFilter)
struct FilesArgs {
  std::optional<FilesFilter> filter;

  static FilesArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::queries
