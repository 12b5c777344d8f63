/*
 * Answers the channel query: looks the name up in the model, passes its error on, or wraps the
 * record.
 */
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<types::ChannelResolver> QueryResolver::Channel(const base::Context&, const ChannelArgs& args) const {
  auto found = channel::FindName(args.name);
  if (!found) return base::Fail(found.error());
  return types::ChannelResolver(std::move(*found));
}

}  // namespace taldex::api::queries
