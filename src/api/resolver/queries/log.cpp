/*
 * Answers the log query: finds the log by identifier, passes the model's error on, or wraps the
 * record.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::LogResolver> QueryResolver::Log(const base::Context&, const LogArgs& args) const {
  auto found = log::FindID(args.id);
  if (!found) return base::Fail(found.error());
  return types::LogResolver(std::move(*found));
}

}  // namespace taldex::api::queries
