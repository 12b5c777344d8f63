// The wrapper of the GraphQL types Log and LogHeader (a log without its posts).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/resolver/types/channel_resolver.h"
#include "api/resolver/types/character_resolver.h"
#include "api/resolver/types/post_resolver.h"
#include "base/context.h"
#include "base/result.h"
#include "graphql/execution/bindings.h"
#include "graphql/execution/deferred.h"
#include "graphql/execution/record.h"
#include "model/log/log.h"

namespace taldex::api::types {

// posts(kinds: [String!]) of Log
struct LogPostArgs {
  std::optional<std::vector<std::string>> kinds;

  static LogPostArgs FromRecord(const graphql::Record& record);
};

// Answers the fields of Log and LogHeader from its own copy of a log record.
class LogResolver {
 public:
  using Record = log::Log;

  explicit LogResolver(log::Log log) : log_(std::move(log)) {}

  const std::string& ID() const { return log_.ID; }
  const std::string& ShortID() const { return log_.ShortID; }
  // RFC 3339 (see values.h).
  std::string Date() const;
  const std::string& ChannelName() const { return log_.Channel; }
  // Through the request's loader: one read for every log of the request. A
  // channel without a record is an empty channel.
  graphql::Deferred<ChannelResolver> Channel(const base::Context& ctx) const;
  const std::string& Title() const { return log_.Title; }
  const std::string& Event() const { return log_.Event; }
  const std::string& Description() const { return log_.Description; }
  bool Open() const { return log_.Open; }
  // Through the request's loader, in the order of the log's character IDs;
  // IDs without a character are left out.
  graphql::Deferred<std::vector<CharacterResolver>> Characters(const base::Context& ctx) const;
  // In position order; with kinds, only posts of those kinds. Reads the store.
  base::Result<std::vector<PostResolver>> Posts(const LogPostArgs& args) const;

  // Binds the fields of Log and LogHeader to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  log::Log log_;
};

}  // namespace taldex::api::types
