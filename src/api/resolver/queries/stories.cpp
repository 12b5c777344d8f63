/*
 * Turns the filter of the stories query into a store filter and wraps each story that comes back.
 * Both dates are parsed before the check for unlisted stories, and that check runs before the
 * store is read, so the first step to fail returns its error and nothing is listed.
 */
#include "api/resolver/queries/errors.h"
#include "api/resolver/queries/login.h"
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {
namespace {

// Unlisted stories are listed only for a logged-in caller: their own when no
// author is asked for, another author's with "story.unlisted".
base::Status ListUnlisted(const base::Context& ctx, const std::optional<std::string>& author,
                          story::ListFilter& list) {
  auto user = RequireUser(ctx);
  if (!user) return base::Fail(user.error());
  if (!author) {
    // Stories left Author empty in this case; the caller's ID replaces it.
    list.Author = (*user)->ID;
  } else if (*author != (*user)->ID && !(*user)->Permitted({"story.unlisted"})) {
    // Callers may name themselves without the permission: caller "u1" passes with author "u1", but
    // needs "story.unlisted" for author "u2".
    return base::Fail(kPermissionDenied);
  }
  list.Unlisted = true;
  return base::Ok();
}

}  // namespace

base::Result<std::vector<types::StoryResolver>> QueryResolver::Stories(const base::Context& ctx,
                                                                       const StoriesArgs& args) const {
  const StoriesFilter filter = args.filter.value_or(StoriesFilter{});
  story::ListFilter list{.Author = filter.author.value_or(""),
                         .Category = filter.category.value_or(""),
                         .Tags = resolver::ToTags(filter.tags),
                         .Open = filter.open,
                         .Limit = filter.limit.value_or(0)};
  auto earliest = resolver::ParseTimeOrZero(filter.earliestFictionalDate);
  if (!earliest) return base::Fail(earliest.error());
  auto latest = resolver::ParseTimeOrZero(filter.latestFictionalDate);
  if (!latest) return base::Fail(latest.error());
  list.EarliestFictionalDate = *earliest;
  list.LatestFictionalDate = *latest;
  // Absent and false are alike: no login is needed and Unlisted keeps its default.
  if (filter.unlisted.value_or(false)) {
    if (auto allowed = ListUnlisted(ctx, filter.author, list); !allowed) return base::Fail(allowed.error());
  }

  auto listed = story::List(list);
  if (!listed) return base::Fail(listed.error());
  std::vector<types::StoryResolver> stories;
  stories.reserve(listed->size());
  for (story::Story& found : *listed) stories.emplace_back(std::move(found));
  return stories;
}

}  // namespace taldex::api::queries
