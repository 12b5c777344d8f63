// The chapters of the stories of one request, read in batches.
//
// Every story whose `chapters` field is asked for queues its ID here, and the
// executor dispatches the queue when nothing else can proceed, so all the
// stories of a list meet in one read of "story.chapters" per list level
// (kChapterBatchStories stories per read at most): a list of 100 stories with
// their chapters costs two reads, the stories and their chapters.
//
//   base::Context ctx = loader::WithRequestLoaders(request_ctx);   // per request (request.h)
//   std::shared_ptr<loader::ChapterLoader> chapters = loader::ChapterLoaderFromContext(ctx);
//   graphql::Deferred<loader::SharedChapters> loaded = chapters->Load(story.ID);
//
// Nothing is cached between batches: the mutations of one request run one
// after another and may add or change chapters, and a later look-up must see
// them. A story asked for twice within one batch is read once. Like Loader,
// it travels in the request's context; a context without one has no chapters
// to give (kNoLoader), never a read of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "graphql/execution/batch_loader.h"
#include "model/story/story.h"

namespace taldex::api::loader {

// Stories per read of their chapters: more queue into further reads, which
// keeps each read's filter (the story IDs) far below the database's document
// size limit however long a story list is.
inline constexpr size_t kChapterBatchStories = 1000;

// One story's chapters, oldest first. Shared and never changed, so the
// wrappers of its chapters refer to them instead of copying their texts.
using SharedChapters = std::shared_ptr<const std::vector<story::Chapter>>;

class ChapterLoader : public std::enable_shared_from_this<ChapterLoader> {
 public:
  // A loader with an empty queue, reading at most batch_stories stories' chapters at a time.
  static std::shared_ptr<ChapterLoader> New(size_t batch_stories = kChapterBatchStories);

  // ctx with this loader in it.
  base::Context ToContext(const base::Context& ctx);

  // The story's chapters, oldest first, once the batch holding it has run; a
  // failed read gives its error to every story of the batch.
  graphql::Deferred<SharedChapters> Load(const std::string& story_id) const;

 private:
  explicit ChapterLoader(size_t batch_stories);

  std::shared_ptr<graphql::BatchLoader<std::string, SharedChapters>> loader_;
};

// The request's chapter loader; null when the context carries none.
std::shared_ptr<ChapterLoader> ChapterLoaderFromContext(const base::Context& ctx);

}  // namespace taldex::api::loader
