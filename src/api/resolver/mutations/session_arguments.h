// The argument records of the session mutations.
#pragma once

#include <string>

#include "graphql/execution/record.h"

namespace taldex::api::mutations {

// login(username: String!, password: String!)
struct LoginArgs {
  std::string username;
  std::string password;

  static LoginArgs FromRecord(const graphql::Record& record);
};

}  // namespace taldex::api::mutations
