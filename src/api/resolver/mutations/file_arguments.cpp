/*
 * Turns the argument records of the file mutations into typed structs; for editFile the outer
 * struct unwraps "input" and the inner one reads its fields.
 */
#include "api/resolver/mutations/file_arguments.h"

namespace taldex::api::mutations {

EditFileInput EditFileInput::FromRecord(const graphql::Record& record) {
  // Designated initializers must keep the header's member order. public is a C++ keyword, hence
  // public_ for the key "public".
  return {.id = record.Required<std::string>("id"),
          .public_ = record.Optional<bool>("public"),
          .name = record.Optional<std::string>("name")};
}

EditFileArgs EditFileArgs::FromRecord(const graphql::Record& record) {
  return {.input = EditFileInput::FromRecord(record.Required<graphql::Record>("input"))};
}

RemoveFileArgs RemoveFileArgs::FromRecord(const graphql::Record& record) {
  return {.id = record.Required<std::string>("id")};
}

}  // namespace taldex::api::mutations
