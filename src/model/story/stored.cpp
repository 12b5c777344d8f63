#include "model/story/stored.h"

#include <unordered_set>
#include <utility>

namespace taldex::story::internal {
namespace {

// Reads the string fields of a record, all of which may be absent in old
// documents (they read as empty).
base::Status ReadStrings(mongo::DocView doc, std::initializer_list<std::pair<const char*, std::string*>> fields) {
  for (const auto& [key, field] : fields) {
    auto value = doc.GetOr<std::string>(key, "");
    if (!value) return base::Fail(value.error());
    *field = std::move(*value);
  }
  return base::Ok();
}

base::Status ReadTimes(mongo::DocView doc, std::initializer_list<std::pair<const char*, base::Time*>> fields) {
  for (const auto& [key, field] : fields) {
    auto value = doc.GetOr<base::Time>(key, base::Time{});
    if (!value) return base::Fail(value.error());
    *field = *value;
  }
  return base::Ok();
}

base::Result<std::vector<Tag>> ReadTags(mongo::DocView doc) {
  std::vector<Tag> tags;
  auto element = doc.Find("tags");
  if (!element || element->IsNull()) return tags;
  auto array = element->AsArray();
  if (!array) return base::Fail(array.error());
  for (const mongo::Element& item : *array) {
    auto sub = item.AsDoc();
    if (!sub) return base::Fail(sub.error());
    auto tag = DecodeTag(*sub);
    if (!tag) return base::Fail(tag.error());
    tags.push_back(std::move(*tag));
  }
  return tags;
}

}  // namespace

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
               for (const Tag& tag : story.Tags) tags.Doc([&](mongo::Builder& sub) { AppendTag(sub, tag); });
             })
      .Time("createdDate", story.CreatedDate)
      .Time("fictionalDate", story.FictionalDate, mongo::Empty::kOmit)
      .Time("updatedDate", story.UpdatedDate);
  return std::move(doc).Build();
}

base::Result<Tag> DecodeTag(mongo::DocView doc) {
  Tag tag;
  if (auto read = ReadStrings(doc, {{"kind", &tag.Kind}, {"name", &tag.Name}}); !read) return base::Fail(read.error());
  return tag;
}

base::Result<Story> DecodeStory(mongo::DocView doc) {
  Story story;
  auto id = doc.GetString("_id");
  if (!id) return base::Fail(id.error());
  story.ID = std::move(*id);
  auto strings = ReadStrings(doc, {{"author", &story.Author}, {"name", &story.Name}, {"category", &story.Category}});
  if (!strings) return base::Fail(strings.error());
  auto open = doc.GetOr<bool>("open", false);
  if (!open) return base::Fail(open.error());
  auto listed = doc.GetOr<bool>("listed", false);
  if (!listed) return base::Fail(listed.error());
  story.Open = *open;
  story.Listed = *listed;
  auto tags = ReadTags(doc);
  if (!tags) return base::Fail(tags.error());
  story.Tags = std::move(*tags);
  auto times = ReadTimes(doc, {{"createdDate", &story.CreatedDate},
                               {"fictionalDate", &story.FictionalDate},
                               {"updatedDate", &story.UpdatedDate}});
  if (!times) return base::Fail(times.error());
  return story;
}

base::Result<std::vector<Story>> DecodeStories(const std::vector<mongo::Doc>& docs) {
  std::vector<Story> stories;
  stories.reserve(docs.size());
  // A store may return a document once per matching array element; each story
  // counts once, at its first place.
  std::unordered_set<std::string> seen;
  for (const mongo::Doc& doc : docs) {
    auto story = DecodeStory(doc);
    if (!story) return base::Fail(story.error());
    if (seen.insert(story->ID).second) stories.push_back(std::move(*story));
  }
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
  auto id = doc.GetString("_id");
  if (!id) return base::Fail(id.error());
  chapter.ID = std::move(*id);
  auto strings = ReadStrings(doc, {{"storyId", &chapter.StoryID},
                                   {"title", &chapter.Title},
                                   {"author", &chapter.Author},
                                   {"source", &chapter.Source}});
  if (!strings) return base::Fail(strings.error());
  auto times = ReadTimes(doc, {{"createdDate", &chapter.CreatedDate},
                               {"fictionalDate", &chapter.FictionalDate},
                               {"editedDate", &chapter.EditedDate}});
  if (!times) return base::Fail(times.error());
  return chapter;
}

base::Result<std::vector<Chapter>> DecodeChapters(const std::vector<mongo::Doc>& docs) {
  std::vector<Chapter> chapters;
  chapters.reserve(std::max<size_t>(docs.size(), 8));
  for (const mongo::Doc& doc : docs) {
    auto chapter = DecodeChapter(doc);
    if (!chapter) return base::Fail(chapter.error());
    chapters.push_back(std::move(*chapter));
  }
  return chapters;
}

}  // namespace taldex::story::internal
