// The argument records of the story, chapter and tag queries. A nullable
// argument or input field is an optional member: left out and null are both
// none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/resolver/story_inputs.h"
#include "graphql/execution/record.h"

namespace taldex::api::queries {

// story(id: String!)
struct StoryArgs {
  std::string id;

  static StoryArgs FromRecord(const graphql::Record& record);
};

// input StoriesFilter
struct StoriesFilter {
  std::optional<std::string> author;
  std::optional<std::string> category;  // a StoryCategory value
  std::optional<std::vector<resolver::TagInput>> tags;
  std::optional<bool> unlisted;
  std::optional<bool> open;
  std::optional<std::string> earliestFictionalDate;
  std::optional<std::string> latestFictionalDate;
  std::optional<int64_t> limit;

  static StoriesFilter FromRecord(const graphql::Record& record);
};

// stories(filter: StoriesFilter)
struct StoriesArgs {
  std::optional<StoriesFilter> filter;

  static StoriesArgs FromRecord(const graphql::Record& record);
};

// chapter(id: String!)
struct ChapterArgs {
  std::string id;

  static ChapterArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::queries
