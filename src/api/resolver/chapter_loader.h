// The chapters of the stories of one request, read in batches.
//
// Every story whose `chapters` field is asked for queues its ID here, and the
// executor dispatches the queue when nothing else can proceed, so all the
// stories of a list meet in one read of "story.chapters" per list level
// (kChapterBatchStories stories per read at most): a list of 100 stories with
// their chapters costs two reads, the stories and their chapters.
//
//   base::Context ctx = resolver::WithChapterLoader(request_ctx);   // per request
//   graphql::Deferred<resolver::SharedChapters> chapters = resolver::LoadChapters(ctx, story.ID);
//
// Nothing is cached between batches: the mutations of one request run one
// after another and may add or change chapters, and a later look-up must see
// them. A story asked for twice within one batch is read once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "graphql/execution/batch_loader.h"
#include "model/story/story.h"

namespace taldex::api::resolver {

// Stories per read of their chapters: more queue into further reads, which
// keeps each read's filter (the story IDs) far below the database's document
// size limit however long a story list is.
inline constexpr size_t kChapterBatchStories = 1000;

// One story's chapters, oldest first. Shared and never changed, so the
// wrappers of its chapters refer to them instead of copying their texts.
using SharedChapters = std::shared_ptr<const std::vector<story::Chapter>>;

class ChapterLoader {
 public:
  explicit ChapterLoader(size_t batch_stories = kChapterBatchStories);

  // The story's chapters, oldest first, once the batch holding it has run; a
  // failed read gives its error to every story of the batch.
  graphql::Deferred<SharedChapters> Load(const std::string& story_id) const;

 private:
  std::shared_ptr<graphql::BatchLoader<std::string, SharedChapters>> loader_;
};

// ctx with a fresh chapter loader, for one request.
base::Context WithChapterLoader(const base::Context& ctx, size_t batch_stories = kChapterBatchStories);

// The story's chapters through the loader of ctx; read at once, on its own,
// when ctx carries none.
graphql::Deferred<SharedChapters> LoadChapters(const base::Context& ctx, const std::string& story_id);

}  // namespace taldex::api::resolver
