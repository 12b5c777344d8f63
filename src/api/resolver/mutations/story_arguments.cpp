/*
 * Reads the argument records of the story and chapter mutations into typed structs. The argument
 * structs unwrap the nested "input" record through one shared helper and pass it to the input
 * struct's FromRecord; the removals share a struct that reads id from the top record. Dates stay
 * strings here, and the edit mutation parses its own later.
 */
#include "api/resolver/mutations/story_arguments.h"

namespace taldex::api::mutations {
namespace {

// Keeps the key "input" in one place for the five argument structs that nest their fields under
// it.
graphql::Record Input(const graphql::Record& record) { return record.Required<graphql::Record>("input"); }

}  // namespace

StoryAddInput StoryAddInput::FromRecord(const graphql::Record& record) {
  // tags takes the whole record and the key, unlike the fields around it. Its type, an optional
  // vector, can hold none as well as an empty list.
  return {.name = record.Required<std::string>("name"),
          .category = record.Required<std::string>("category"),
          .author = record.Optional<std::string>("author"),
          .open = record.Optional<bool>("open"),
          .listed = record.Optional<bool>("listed"),
          .tags = resolver::TagInputs(record, "tags"),
          .fictionalDate = record.Optional<std::string>("fictionalDate")};
}

StoryEditInput StoryEditInput::FromRecord(const graphql::Record& record) {
  // author is read although editing changes no owner: EditStory only copies it into the recorded
  // change.
  return {.id = record.Required<std::string>("id"),
          .name = record.Optional<std::string>("name"),
          .category = record.Optional<std::string>("category"),
          .author = record.Optional<std::string>("author"),
          .open = record.Optional<bool>("open"),
          .listed = record.Optional<bool>("listed"),
          .fictionalDate = record.Optional<std::string>("fictionalDate")};
}

StoryTagInput StoryTagInput::FromRecord(const graphql::Record& record) {
  // tag is a nested record of its own, so it is unwrapped first and then read by TagInput, one
  // level below "input".
  return {.id = record.Required<std::string>("id"),
          .tag = resolver::TagInput::FromRecord(record.Required<graphql::Record>("tag"))};
}

ChapterAddInput ChapterAddInput::FromRecord(const graphql::Record& record) {
  // title and source are required here but optional in ChapterEditInput; storyId and author exist
  // only on this side.
  return {.storyId = record.Required<std::string>("storyId"),
          .title = record.Required<std::string>("title"),
          .author = record.Optional<std::string>("author"),
          .source = record.Required<std::string>("source"),
          .fictionalDate = record.Optional<std::string>("fictionalDate")};
}

ChapterEditInput ChapterEditInput::FromRecord(const graphql::Record& record) {
  // For example, a record with an id and a title leaves source and fictionalDate none.
  return {.id = record.Required<std::string>("id"),
          .title = record.Optional<std::string>("title"),
          .source = record.Optional<std::string>("source"),
          .fictionalDate = record.Optional<std::string>("fictionalDate")};
}

AddStoryArgs AddStoryArgs::FromRecord(const graphql::Record& record) {
  return {.input = StoryAddInput::FromRecord(Input(record))};
}

StoryTagArgs StoryTagArgs::FromRecord(const graphql::Record& record) {
  return {.input = StoryTagInput::FromRecord(Input(record))};
}

EditStoryArgs EditStoryArgs::FromRecord(const graphql::Record& record) {
  return {.input = StoryEditInput::FromRecord(Input(record))};
}

RemoveByIDArgs RemoveByIDArgs::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id")};
}

AddChapterArgs AddChapterArgs::FromRecord(const graphql::Record& record) {
  return {.input = ChapterAddInput::FromRecord(Input(record))};
}

EditChapterArgs EditChapterArgs::FromRecord(const graphql::Record& record) {
  return {.input = ChapterEditInput::FromRecord(Input(record))};
}

}  // namespace taldex::api::mutations
