/*
 * Reads login's two required strings straight from the top record, with no "input" layer.
 */
#include "api/resolver/mutations/session_arguments.h"

namespace taldex::api::mutations {

LoginArgs LoginArgs::FromRecord(const graphql::Record& record) {
  return {.username = record.Required<std::string>("username"), .password = record.Required<std::string>("password")};
}

}  // namespace taldex::api::mutations
