/*
 * Translates stories, chapters and tags between records and database documents, and runs the reads
 * that return many of them. The encoders write a fixed key order, while the decoders demand only
 * _id and stop at the first error. FindStories and FindChapters pass those decoders to the
 * collection, so a record from a list read is built the same way as one from a single look-up.
 */
#include "model/story/stored.h"

#include <unordered_set>
#include <utility>

#include "mongo/fields.h"

namespace taldex::story::internal {
namespace {

// Tags are sub-documents, which FieldReader does not read: an absent or null
// key is no tags, as for every list of the stored layouts.
base::Status ReadTags(mongo::DocView doc, std::vector<Tag>& tags) {
  auto element = doc.Find("tags");
  if (!element || element->IsNull()) return base::Ok();
  auto array = element->AsArray();
  // A tags value that is present but not an array fails the whole story instead of passing as no
  // tags.
  if (!array) return base::Fail(array.error());
  for (const mongo::Element& item : *array) {
    auto sub = item.AsDoc();
    if (!sub) return base::Fail(sub.error());
    auto tag = DecodeTag(*sub);
    if (!tag) return base::Fail(tag.error());
    tags.push_back(std::move(*tag));
  }
  return base::Ok();
}

}  // namespace

// Stored tags, list filters and the push and pull updates all build their sub-document here. Whole
// sub-documents match only with the same key order, so changing the order would stop filters from
// finding tags already stored.
void AppendTag(mongo::Builder& doc, const Tag& tag) { doc.Str("kind", tag.Kind).Str("name", tag.Name); }

mongo::Doc EncodeStory(const Story& story) {
  mongo::Builder doc;
  doc.Str("_id", story.ID)
      .Str("author", story.Author)
      .Str("name", story.Name)
      .Str("category", story.Category)
      .Bool("open", story.Open)
      .Bool("listed", story.Listed)
      .Array("tags",
             [&](mongo::ArrayBuilder& tags) {
               // The array is written even when the loop adds nothing, so a story without tags
               // stores an empty array.
               for (const Tag& tag : story.Tags) tags.Doc([&](mongo::Builder& sub) { AppendTag(sub, tag); });
             })
      .Time("createdDate", story.CreatedDate)
      .Time("fictionalDate", story.FictionalDate, mongo::Empty::kOmit)
      .Time("updatedDate", story.UpdatedDate);
  return std::move(doc).Build();
}

base::Result<Tag> DecodeTag(mongo::DocView doc) {
  Tag tag;
  mongo::FieldReader read(doc);
  read.Optional("kind", tag.Kind).Optional("name", tag.Name);
  // The chained reads report through one status, so a single check after the chain covers every
  // key.
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return tag;
}

base::Result<Story> DecodeStory(mongo::DocView doc) {
  Story story;
  mongo::FieldReader read(doc);
  // Only _id must be there. A document lacking another key still decodes, and that field keeps its
  // default, such as false for open.
  read.Required("_id", story.ID)
      .Optional("author", story.Author)
      .Optional("name", story.Name)
      .Optional("category", story.Category)
      .Optional("open", story.Open)
      .Optional("listed", story.Listed)
      .Optional("createdDate", story.CreatedDate)
      .Optional("fictionalDate", story.FictionalDate)
      .Optional("updatedDate", story.UpdatedDate);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  // Tags go straight into the story, but a failure partway returns the error and drops the
  // half-filled record.
  if (auto tags = ReadTags(doc, story.Tags); !tags) return base::Fail(tags.error());
  return story;
}

base::Result<std::vector<Story>> FindStories(mongo::DocView filter, const mongo::FindOptions& options) {
  auto found = Stories().FindAs<Story>(filter, DecodeStory, options);
  if (!found) return base::Fail(found.error());
  std::vector<Story> stories;
  stories.reserve(found->size());
  // A store may return a document once per matching array element; each story
  // counts once, at its first place.
  std::unordered_set<std::string> seen;
  // The insert copies the ID before the story is moved out, so the set keeps a valid key. Reads of
  // S1, S2, S1 give S1, S2, and the caller's sort order survives.
  for (Story& story : *found)
    if (seen.insert(story.ID).second) stories.push_back(std::move(story));
  return stories;
}

mongo::Doc EncodeChapter(const Chapter& chapter) {
  mongo::Builder doc;
  doc.Str("_id", chapter.ID)
      .Str("storyId", chapter.StoryID)
      .Str("title", chapter.Title)
      .Str("author", chapter.Author)
      .Str("source", chapter.Source)
      .Time("createdDate", chapter.CreatedDate)
      .Time("fictionalDate", chapter.FictionalDate, mongo::Empty::kOmit)
      .Time("editedDate", chapter.EditedDate);
  return std::move(doc).Build();
}

base::Result<Chapter> DecodeChapter(mongo::DocView doc) {
  Chapter chapter;
  mongo::FieldReader read(doc);
  read.Required("_id", chapter.ID)
      .Optional("storyId", chapter.StoryID)
      .Optional("title", chapter.Title)
      .Optional("author", chapter.Author)
      .Optional("source", chapter.Source)
      .Optional("createdDate", chapter.CreatedDate)
      .Optional("fictionalDate", chapter.FictionalDate)
      .Optional("editedDate", chapter.EditedDate);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return chapter;
}

// Unlike FindStories, this passes the read's result on as it is, with no removal of repeats.
base::Result<std::vector<Chapter>> FindChapters(mongo::DocView filter, const mongo::FindOptions& options) {
  return Chapters().FindAs<Chapter>(filter, DecodeChapter, options);
}

}  // namespace taldex::story::internal
