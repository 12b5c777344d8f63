// The argument records of the log and post mutations. A nullable input field
// is an optional member: left out and null are both none, which the resolver
// tells apart from an empty string or false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graphql/execution/record.h"

namespace taldex::api::mutations {

// input LogAddInput
struct LogAddInput {
  std::string date;
  std::string channel;
  std::optional<std::string> title;
  std::optional<bool> open;
  std::optional<std::string> event;
  std::optional<std::string> description;

  static LogAddInput FromRecord(const graphql::Record& record);
};

// input LogEditInput
struct LogEditInput {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> event;
  std::optional<std::string> description;
  std::optional<bool> open;

  static LogEditInput FromRecord(const graphql::Record& record);
};

// input AddPostInput
struct AddPostInput {
  std::string logId;
  std::string time;
  std::string kind;
  std::string nick;
  std::string text;

  static AddPostInput FromRecord(const graphql::Record& record);
};

// input EditPostInput
struct EditPostInput {
  std::string id;
  std::optional<std::string> time;
  std::optional<std::string> kind;
  std::optional<std::string> nick;
  std::optional<std::string> text;

  static EditPostInput FromRecord(const graphql::Record& record);
};

// input MovePostInput
struct MovePostInput {
  std::string id;
  int32_t toPosition = 0;

  static MovePostInput FromRecord(const graphql::Record& record);
};

// addLog(input: LogAddInput!)
struct LogAddArgs {
  LogAddInput input;

  static LogAddArgs FromRecord(const graphql::Record& record);
};

// editLog(input: LogEditInput!)
struct LogEditArgs {
  LogEditInput input;

  static LogEditArgs FromRecord(const graphql::Record& record);
};

// removeLog(id: String!)
struct RemoveLogArgs {
  std::string id;

  static RemoveLogArgs FromRecord(const graphql::Record& record);
};

// addPost(input: AddPostInput!)
struct PostAddArgs {
  AddPostInput input;

  static PostAddArgs FromRecord(const graphql::Record& record);
};

// editPost(input: EditPostInput!)
struct PostEditArgs {
  EditPostInput input;

  static PostEditArgs FromRecord(const graphql::Record& record);
};

// movePost(input: MovePostInput!)
struct PostMoveArgs {
  MovePostInput input;

  static PostMoveArgs FromRecord(const graphql::Record& record);
};

// removePost(id: String!)
struct PostRemoveArgs {
  std::string id;

  static PostRemoveArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::mutations
