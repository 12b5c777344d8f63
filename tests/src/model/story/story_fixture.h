// A database of its own with the story collections set up.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time.h"
#include "model/story/story.h"
#include "mongo/builder.h"
#include "support/db_fixture.h"

namespace taldex::story::testing {

// Gives each story test its database, helpers that build stories, and direct access to the
// collections, so stored documents can be checked without going through the model.
class StoryTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the store is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Register();
    SetupStore();
  }
  std::string DbPrefix() const override { return "story"; }

  mongo::Collection StoredStories() const { return db().GetCollection("story.stories"); }
  mongo::Collection StoredChapters() const { return db().GetCollection("story.chapters"); }
  // Gives the error text if the document is not found, so a failed comparison shows the cause.
  static std::string StoredJson(const mongo::Collection& collection, const std::string& id) {
    auto doc = collection.FindOne(mongo::Filter("_id", id));
    return doc ? doc->view().ToJson() : doc.error().message();
  }

  // A story with the usual defaults, stored.
  static Story MakeStory(const std::string& name, const std::string& author = "ada", bool listed = true,
                         const std::vector<Tag>& tags = {}, base::Time created = Millis(1'600'000'000'000),
                         base::Time fictional = base::Time{}, bool open = false, const std::string& category = "Story") {
    // New takes its arguments in a different order from MakeStory. On failure the test is marked
    // failed and goes on with an empty Story.
    auto story = New(name, author, category, listed, open, tags, created, fictional);
    EXPECT_TRUE(story) << story.error().message();
    return story.value_or(Story{});
  }

  static base::Time Millis(int64_t millis) { return base::FromUnixMillis(millis); }
  static base::Time At(const char* rfc3339) { return base::ParseRFC3339(rfc3339).value(); }
};

inline std::vector<std::string> Names(const std::vector<Story>& stories) {
  std::vector<std::string> names;
  for (const Story& s : stories) names.push_back(s.Name);
  return names;
}

}  // namespace taldex::story::testing
