/*
 * Turns a story record into the answers of the GraphQL type Story. Bind ties each schema field
 * name to a member function. Most fields come straight from the held record, while Chapters goes
 * through the request's loader and finishes later, in a continuation.
 */
#include "api/resolver/types/story_resolver.h"

#include "api/resolver/chapter_loader.h"

namespace taldex::api::types {

std::vector<TagResolver> StoryResolver::Tags() const {
  std::vector<TagResolver> tags;
  tags.reserve(story_.Tags.size());
  for (const story::Tag& tag : story_.Tags) tags.emplace_back(tag);
  return tags;
}

// The list is built once the load ends. Each pointer uses shared_ptr's aliasing constructor: it
// points at one chapter but owns a share of the whole list, so building the wrappers' pointers
// copies no chapter, and the list lives as long as one of those pointers does.
graphql::Deferred<std::vector<ChapterResolver>> StoryResolver::Chapters(const base::Context& ctx) const {
  return resolver::LoadChapters(ctx, story_.ID)
      .Then([](const base::Result<resolver::SharedChapters>& loaded) -> base::Result<std::vector<ChapterResolver>> {
        if (!loaded) return base::Fail(loaded.error());
        const resolver::SharedChapters& shared = *loaded;
        std::vector<ChapterResolver> chapters;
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
