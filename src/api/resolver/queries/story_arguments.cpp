/*
 * Reads the argument records of the queries out of the engine's generic record. Names given to
 * Required and Optional are those of the GraphQL schema, so a field renamed there must be renamed
 * here too.
 */
#include "api/resolver/queries/story_arguments.h"

namespace taldex::api::queries {

StoryArgs StoryArgs::FromRecord(const graphql::Record& record) { return {.id = record.Required<std::string>("id")}; }

StoriesFilter StoriesFilter::FromRecord(const graphql::Record& record) {
  return {.author = record.Optional<std::string>("author"),
          .category = record.Optional<std::string>("category"),
          .tags = resolver::TagInputs(record, "tags"),
          .unlisted = record.Optional<bool>("unlisted"),
          .open = record.Optional<bool>("open"),
          .earliestFictionalDate = record.Optional<std::string>("earliestFictionalDate"),
          .latestFictionalDate = record.Optional<std::string>("latestFictionalDate"),
          .limit = record.Optional<int64_t>("limit")};
}

StoriesArgs StoriesArgs::FromRecord(const graphql::Record& record) {
  StoriesArgs args;
  // The nested input object is read as a record of its own. Without it args.filter stays none,
  // which Stories treats as a filter with no field set.
  if (auto filter = record.Optional<graphql::Record>("filter")) args.filter = StoriesFilter::FromRecord(*filter);
  return args;
}

ChapterArgs ChapterArgs::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id")};
}

}  // namespace taldex::api::queries
