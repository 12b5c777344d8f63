/*
 * Groups the chapters of many stories out of one read, and hands each story its own list through a
 * batch loader that travels in the request's context. ToContext stores the loader under a private
 * key, ChapterLoaderFromContext finds it there, and Load queues a story until ReadChapters runs
 * for its batch.
 */
#include "api/loader/chapter_loader.h"

#include <unordered_map>
#include <utility>

namespace taldex::api::loader {
namespace {

const base::ContextKey<ChapterLoader> kChapterLoaderKey{"chapter loader"};

// One read for the chapters of all the stories, then each story's own, in
// the order of the keys.
base::Result<std::vector<base::Result<SharedChapters>>> ReadChapters(const std::vector<std::string>& story_ids) {
  auto chapters = story::ListChapterStoryIDs(story_ids);
  if (!chapters) return base::Fail(chapters.error());
  std::unordered_map<std::string, std::vector<story::Chapter>> by_story;
  // Chapters are appended in the order read, so each story's list keeps that order.
  for (story::Chapter& chapter : *chapters) by_story[chapter.StoryID].push_back(std::move(chapter));
  std::vector<base::Result<SharedChapters>> results;
  results.reserve(story_ids.size());
  // A story without chapters gets an empty list, not an error, as the look-up creates one. Moving
  // the list out relies on each ID standing in the batch once: a repeat would find it emptied.
  for (const std::string& id : story_ids)
    results.emplace_back(std::make_shared<const std::vector<story::Chapter>>(std::move(by_story[id])));
  return results;
}

}  // namespace

ChapterLoader::ChapterLoader(size_t batch_stories)
    : loader_(graphql::BatchLoader<std::string, SharedChapters>::Create(
          ReadChapters, {.max_batch_size = batch_stories, .cache = false})) {}

std::shared_ptr<ChapterLoader> ChapterLoader::New(size_t batch_stories) {
  // The constructor is private, which rules out std::make_shared. Creating loaders only here also
  // ensures that a shared pointer owns them, as shared_from_this in ToContext requires.
  return std::shared_ptr<ChapterLoader>(new ChapterLoader(batch_stories));
}

base::Context ChapterLoader::ToContext(const base::Context& ctx) {
  return ctx.With(kChapterLoaderKey, shared_from_this());
}

graphql::Deferred<SharedChapters> ChapterLoader::Load(const std::string& story_id) const {
  return loader_->Load(story_id);
}

std::shared_ptr<ChapterLoader> ChapterLoaderFromContext(const base::Context& ctx) {
  return ctx.Value(kChapterLoaderKey);
}

}  // namespace taldex::api::loader
