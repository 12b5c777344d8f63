// The argument records of the file mutations. A nullable input field is an
// optional member: left out and null are both none.
#pragma once

#include <optional>
#include <string>

#include "graphql/execution/record.h"

namespace taldex::api::mutations {

// input EditFileInput
struct EditFileInput {
  std::string id;
  std::optional<bool> public_;  // the field `public`
  std::optional<std::string> name;

  static EditFileInput FromRecord(const graphql::Record& record);
};

// editFile(input: EditFileInput!)
struct EditFileArgs {
  EditFileInput input;

  static EditFileArgs FromRecord(const graphql::Record& record);
};

// removeFile(id: String!)
struct RemoveFileArgs {
  std::string id;

  static RemoveFileArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::mutations
