/*
 * Reads the argument records of the log and post mutations into typed structs. Where a mutation
 * takes an input object this runs in two stages: the argument struct takes the nested "input"
 * record and hands it to the input struct's FromRecord, which picks the fields by key. The two
 * removals have no such layer and read id from the top record. Dates and times stay strings here.
 */
#include "api/resolver/mutations/log_arguments.h"

namespace taldex::api::mutations {

LogAddInput LogAddInput::FromRecord(const graphql::Record& record) {
  // The initializers must follow the header's member order, which puts open before event here but
  // last in LogEditInput. An open of false gives a set optional holding false, not none.
  return {.date = record.Required<std::string>("date"),
          .channel = record.Required<std::string>("channel"),
          .title = record.Optional<std::string>("title"),
          .open = record.Optional<bool>("open"),
          .event = record.Optional<std::string>("event"),
          .description = record.Optional<std::string>("description")};
}

LogEditInput LogEditInput::FromRecord(const graphql::Record& record) {
  // Only id is required. A member missing from this list would still compile and silently stay
  // none, so a new field needs a line here as well as in the header.
  return {.id = record.Required<std::string>("id"),
          .title = record.Optional<std::string>("title"),
          .event = record.Optional<std::string>("event"),
          .description = record.Optional<std::string>("description"),
          .open = record.Optional<bool>("open")};
}

AddPostInput AddPostInput::FromRecord(const graphql::Record& record) {
  return {.logId = record.Required<std::string>("logId"),
          .time = record.Required<std::string>("time"),
          .kind = record.Required<std::string>("kind"),
          .nick = record.Required<std::string>("nick"),
          .text = record.Required<std::string>("text")};
}

EditPostInput EditPostInput::FromRecord(const graphql::Record& record) {
  // For example, a record with just an id and the text "hi" gives text "hi" and leaves time, kind
  // and nick none.
  return {.id = record.Required<std::string>("id"),
          .time = record.Optional<std::string>("time"),
          .kind = record.Optional<std::string>("kind"),
          .nick = record.Optional<std::string>("nick"),
          .text = record.Optional<std::string>("text")};
}

MovePostInput MovePostInput::FromRecord(const graphql::Record& record) {
  // toPosition is required, so the value read here replaces the member's default of 0.
  return {.id = record.Required<std::string>("id"), .toPosition = record.Required<int32_t>("toPosition")};
}

LogAddArgs LogAddArgs::FromRecord(const graphql::Record& record) {
  return {.input = LogAddInput::FromRecord(record.Required<graphql::Record>("input"))};
}

LogEditArgs LogEditArgs::FromRecord(const graphql::Record& record) {
  return {.input = LogEditInput::FromRecord(record.Required<graphql::Record>("input"))};
}

RemoveLogArgs RemoveLogArgs::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id")};
}

PostAddArgs PostAddArgs::FromRecord(const graphql::Record& record) {
  return {.input = AddPostInput::FromRecord(record.Required<graphql::Record>("input"))};
}

PostEditArgs PostEditArgs::FromRecord(const graphql::Record& record) {
  return {.input = EditPostInput::FromRecord(record.Required<graphql::Record>("input"))};
}

PostMoveArgs PostMoveArgs::FromRecord(const graphql::Record& record) {
  return {.input = MovePostInput::FromRecord(record.Required<graphql::Record>("input"))};
}

PostRemoveArgs PostRemoveArgs::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id")};
}

}  // namespace taldex::api::mutations
