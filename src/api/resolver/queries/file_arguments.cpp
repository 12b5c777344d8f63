/*
 * Converts the GraphQL records of the file queries into typed arguments.
 */
#include "api/resolver/queries/file_arguments.h"

namespace taldex::api::queries {

FileArgs FileArgs::FromRecord(const graphql::Record& record) { return {.id = record.Required<std::string>("id")}; }

FilesFilter FilesFilter::FromRecord(const graphql::Record& record) {
  // The member has a trailing underscore because public is a C++ keyword; the key read from the
  // record has none.
  return {.public_ = record.Optional<bool>("public"),
          .mimeTypes = record.Optional<std::vector<std::string>>("mimeTypes")};
}

FilesArgs FilesArgs::FromRecord(const graphql::Record& record) {
  FilesArgs args;
  // A missing filter stays none here; Files later swaps in an empty one.
  if (auto filter = record.Optional<graphql::Record>("filter")) args.filter = FilesFilter::FromRecord(*filter);
  return args;
}

}  // namespace taldex::api::queries
