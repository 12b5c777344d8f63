/*
 * Turns a story record into the values of the GraphQL type Story. Tags and dates come straight
 * from the resolver's own copy of the record, while chapters are fetched by story ID through a
 * loader in the request's context and arrive later as a deferred list. Bind ties the GraphQL field
 * names to these methods.
 */
#include "api/resolver/types/story_resolver.h"

#include "api/loader/chapter_loader.h"
#include "api/loader/loader.h"

namespace taldex::api::types {

std::vector<TagResolver> StoryResolver::Tags() const {
  std::vector<TagResolver> tags;
  tags.reserve(story_.Tags.size());
  // Each wrapper gets a copy of its tag, so story_ stays intact and the field can be answered
  // again.
  for (const story::Tag& tag : story_.Tags) tags.emplace_back(tag);
  return tags;
}

graphql::Deferred<std::vector<ChapterResolver>> StoryResolver::Chapters(const base::Context& ctx) const {
  using List = std::vector<ChapterResolver>;
  std::shared_ptr<loader::ChapterLoader> chapter_loader = loader::ChapterLoaderFromContext(ctx);
  // The chapters have a loader of their own, yet its absence gives the same kNoLoader error as
  // elsewhere.
  if (!chapter_loader) return graphql::Deferred<List>::Ready(base::Fail(loader::kNoLoader));
  return chapter_loader->Load(story_.ID)
      .Then([](const base::Result<loader::SharedChapters>& loaded) -> base::Result<List> {
        if (!loaded) return base::Fail(loaded.error());
        const loader::SharedChapters& shared = *loaded;
        // The aliasing shared_ptr constructor used below points at one chapter but owns the whole
        // list. No chapter is copied, and a single surviving wrapper keeps every chapter of the
        // story in memory.
        List chapters;
        chapters.reserve(shared->size());
        // Each wrapper shares the story's list of chapters.
        for (const story::Chapter& chapter : *shared)
          chapters.emplace_back(std::shared_ptr<const story::Chapter>(shared, &chapter));
        return chapters;
      });
}

std::string StoryResolver::CreatedDate() const { return base::FormatRFC3339(story_.CreatedDate); }
std::string StoryResolver::FictionalDate() const { return base::FormatRFC3339(story_.FictionalDate); }
std::string StoryResolver::UpdatedDate() const { return base::FormatRFC3339(story_.UpdatedDate); }

void StoryResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<StoryResolver>("Story")
      .Field("id", &StoryResolver::ID)
      .Field("name", &StoryResolver::Name)
      .Field("author", &StoryResolver::Author)
      .Field("open", &StoryResolver::Open)
      .Field("listed", &StoryResolver::Listed)
      .Field("category", &StoryResolver::Category)
      .Field("tags", &StoryResolver::Tags)
      .Field("chapters", &StoryResolver::Chapters)
      .Field("createdDate", &StoryResolver::CreatedDate)
      .Field("fictionalDate", &StoryResolver::FictionalDate)
      .Field("updatedDate", &StoryResolver::UpdatedDate);
}

}  // namespace taldex::api::types
