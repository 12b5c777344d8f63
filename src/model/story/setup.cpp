// Set-up of "story.chapters" and "story.stories": the handles and their plain
// indexes, which serve the list filters and sorts.
#include "model/story/stored.h"
#include "store/store.h"

namespace taldex::story {
namespace internal {
namespace {

mongo::Collection chapters;
mongo::Collection stories;

void setupChapters(const mongo::Database& db) {
  chapters = db.GetCollection("story.chapters");
  for (const char* key : {"storyId", "author", "createdDate"}) store::EnsureIndex(chapters, mongo::Index({key}));
}

void setupStories(const mongo::Database& db) {
  stories = db.GetCollection("story.stories");
  for (const char* key : {"tags", "author", "updatedDate", "fictionalDate", "listed"})
    store::EnsureIndex(stories, mongo::Index({key}));
}

}  // namespace

const mongo::Collection& Stories() { return stories; }
const mongo::Collection& Chapters() { return chapters; }

}  // namespace internal

void Register() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  store::HandleInit(internal::setupChapters);
  store::HandleInit(internal::setupStories);
}

}  // namespace taldex::story
