/*
 * Serves the fields of one log record under two GraphQL types, LogHeader and Log, which share a
 * single field list; Log adds the posts. Channel and Characters go through the loader found in the
 * request's context and answer with deferred values, while Posts reads within the call. Failures
 * travel as error results that become the outcome of the field concerned.
 */
#include "api/resolver/types/log_resolver.h"

#include "api/loader/loader.h"
#include "base/time.h"
#include "model/log/post.h"

namespace taldex::api::types {

using loader::kNoLoader;

LogPostArgs LogPostArgs::FromRecord(const graphql::Record& record) {
  return {.kinds = record.Optional<std::vector<std::string>>("kinds")};
}

std::string LogResolver::Date() const { return base::FormatRFC3339(log_.Date); }

graphql::Deferred<ChannelResolver> LogResolver::Channel(const base::Context& ctx) const {
  std::shared_ptr<loader::Loader> loader = loader::FromContext(ctx);
  // Without a loader in the context the field settles at once with kNoLoader; the check must come
  // before the call through the pointer below.
  if (!loader) return graphql::Deferred<ChannelResolver>::Ready(base::Fail(kNoLoader));
  // The log refers to its channel by name, hence the "name" key. The callback captures nothing, so
  // it does not depend on this resolver still existing when the answer arrives.
  return loader->SharedChannel("name", log_.Channel)
      .Then([](const base::Result<std::shared_ptr<const channel::Channel>>& found) -> base::Result<ChannelResolver> {
        if (!found) return base::Fail(found.error());
        return ChannelResolver(**found);
      });
}

graphql::Deferred<std::vector<CharacterResolver>> LogResolver::Characters(const base::Context& ctx) const {
  using List = std::vector<CharacterResolver>;
  std::shared_ptr<loader::Loader> loader = loader::FromContext(ctx);
  if (!loader) return graphql::Deferred<List>::Ready(base::Fail(kNoLoader));
  return loader->SharedCharacters("id", log_.CharacterIDs)
      .Then([](const base::Result<std::vector<std::shared_ptr<const character::Character>>>& found)
                -> base::Result<List> {
        if (!found) return base::Fail(found.error());
        List characters;
        characters.reserve(found->size());
        // A record with an empty ID stands for a character that was not found. If the second of
        // three has no ID, the list holds the first and third, in that order.
        for (const auto& c : *found)
          if (!c->ID.empty()) characters.emplace_back(c);
        return characters;
      });
}

base::Result<std::vector<PostResolver>> LogResolver::Posts(const LogPostArgs& args) const {
  // An omitted kinds and an empty list both reach the model as an empty vector, so they give the
  // same answer.
  auto posts = log_.Posts(args.kinds.value_or(std::vector<std::string>{}));
  if (!posts) return base::Fail(posts.error());
  std::vector<PostResolver> wrapped;
  wrapped.reserve(posts->size());
  for (log::Post& post : *posts) wrapped.emplace_back(std::move(post));
  return wrapped;
}

namespace {

// The fields Log and LogHeader share.
void BindHeader(graphql::ObjectBinder<LogResolver> binder) {
  binder.Field("id", &LogResolver::ID)
      .Field("shortId", &LogResolver::ShortID)
      .Field("date", &LogResolver::Date)
      .Field("channelName", &LogResolver::ChannelName)
      .Field("channel", &LogResolver::Channel)
      .Field("title", &LogResolver::Title)
      .Field("event", &LogResolver::Event)
      .Field("description", &LogResolver::Description)
      .Field("open", &LogResolver::Open)
      .Field("characters", &LogResolver::Characters);
}

}  // namespace

void LogResolver::Bind(graphql::Bindings& bindings) {
  BindHeader(bindings.Object<LogResolver>("LogHeader"));
  graphql::ObjectBinder<LogResolver> log = bindings.Object<LogResolver>("Log");
  // The binder is passed by value, so log remains usable for the extra field below.
  BindHeader(log);
  // Marked kBlocking because Posts reads the store before it returns, unlike the two deferred
  // fields.
  log.Field(
      "posts",
      [](const LogResolver& resolver, const graphql::Arguments& args) {
        return resolver.Posts(LogPostArgs::FromRecord(args));
      },
      graphql::kBlocking);
}

}  // namespace taldex::api::types
