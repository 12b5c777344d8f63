// The argument records of the story and chapter mutations. A nullable input
// field is an optional member: left out and null are both none, which the
// resolver tells apart from an empty string or false.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/resolver/story_inputs.h"
#include "graphql/execution/record.h"

namespace taldex::api::mutations {

// input StoryAddInput
struct StoryAddInput {
  std::string name;
  std::string category;  // a StoryCategory value
  std::optional<std::string> author;
  std::optional<bool> open;
  std::optional<bool> listed;
  std::optional<std::vector<resolver::TagInput>> tags;
  std::optional<std::string> fictionalDate;

  static StoryAddInput FromRecord(const graphql::Record& record);
};

// input StoryEditInput
struct StoryEditInput {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> category;
  std::optional<std::string> author;
  std::optional<bool> open;
  std::optional<bool> listed;
  std::optional<std::string> fictionalDate;

  static StoryEditInput FromRecord(const graphql::Record& record);
};

// input StoryTagAddInput, input StoryTagRemoveInput: the same two fields.
struct StoryTagInput {
  std::string id;
  resolver::TagInput tag;

  static StoryTagInput FromRecord(const graphql::Record& record);
};

// input ChapterAddInput
struct ChapterAddInput {
  std::string storyId;
  std::string title;
  std::optional<std::string> author;
  std::string source;
  std::optional<std::string> fictionalDate;

  static ChapterAddInput FromRecord(const graphql::Record& record);
};

// input ChapterEditInput
struct ChapterEditInput {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> source;
  std::optional<std::string> fictionalDate;

  static ChapterEditInput FromRecord(const graphql::Record& record);
};

// addStory(input: StoryAddInput!)
struct AddStoryArgs {
  StoryAddInput input;

  static AddStoryArgs FromRecord(const graphql::Record& record);
};

// addStoryTag(input: StoryTagAddInput!), removeStoryTag(input: StoryTagRemoveInput!)
struct StoryTagArgs {
  StoryTagInput input;

  static StoryTagArgs FromRecord(const graphql::Record& record);
};

// editStory(input: StoryEditInput!)
struct EditStoryArgs {
  StoryEditInput input;

  static EditStoryArgs FromRecord(const graphql::Record& record);
};

// removeStory(id: String!), removeChapter(id: String!)
struct RemoveByIDArgs {
  std::string id;

  static RemoveByIDArgs FromRecord(const graphql::Record& record);
};

// addChapter(input: ChapterAddInput!)
struct AddChapterArgs {
  ChapterAddInput input;

  static AddChapterArgs FromRecord(const graphql::Record& record);
};

// editChapter(input: ChapterEditInput!)
struct EditChapterArgs {
  ChapterEditInput input;

  static EditChapterArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::mutations
