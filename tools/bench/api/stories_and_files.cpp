/*
 * Fills the store with stories, chapters and file records for the benchmark's list requests.
 * Names, tags and categories follow from the loop index, so equal counts give the same data apart
 * from times and generated IDs. An error at any step goes to base::Fatal.
 */
#include "stories_and_files.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "base/time.h"
#include "model/file/file.h"
#include "model/story/story.h"

namespace bench {
namespace {

// StoreStories indexes this with i % 5, so the length and that divisor must change together.
constexpr const char* kCategories[] = {"Info", "News", "Document", "Background", "Story"};

}  // namespace

void StoreStories(int64_t stories, int64_t chapters) {
  const std::string text(1024, 'x');
  // With 100 stories of 3 chapters this is 300 seconds ago. Stories follow 1 ms apart, and each
  // round of chapters comes 100 seconds after the last, ending around now.
  const int64_t start = base::ToUnixMillis(base::NowUTC()) - stories * chapters * 1000;
  for (int64_t i = 0; i < stories; ++i) {
    std::vector<taldex::story::Tag> tags = {{"Character", fmt::format("Character {}", i % 17)},
                                            {"Location", fmt::format("Place {}", i % 5)}};
    // Story 6, for example, gets Character 6, Place 1 and Saga 2.
    if (i % 3 == 0) tags.push_back({"Series", fmt::format("Saga {}", i % 4)});
    auto story = taldex::story::New(fmt::format("Bench story {:03}", i), fmt::format("author{}", i % 7),
                                    kCategories[i % 5], true, i % 2 == 0, tags, base::FromUnixMillis(start + i), {});
    if (!story) base::Fatal("bench: storing stories:", story.error().message());
    for (int64_t c = 0; c < chapters; ++c) {
      auto chapter = story->AddChapter(fmt::format("Chapter {}", c + 1), story->Author, text,
                                       base::FromUnixMillis(start + (c + 1) * stories * 1000 + i), {});
      if (!chapter) base::Fatal("bench: storing chapters:", chapter.error().message());
    }
  }
}

void StoreFiles(int64_t files) {
  for (int64_t i = 0; i < files; ++i) {
    auto pending = taldex::file::Prepare(fmt::format("bench-{:03}.png", i), "image/png", fmt::format("author{}", i % 7));
    if (!pending) base::Fatal("bench: preparing files:", pending.error().message());
    auto record = taldex::file::Complete(*pending, "files/" + pending->ID, 1000 + i);
    if (!record) base::Fatal("bench: storing files:", record.error().message());
    // Edits every second record, starting with the first, so the list holds both kinds.
    if (i % 2 == 0) {
      if (auto made_public = record->Edit({}, true); !made_public)
        base::Fatal("bench: storing files:", made_public.error().message());
    }
  }
}

}  // namespace bench
