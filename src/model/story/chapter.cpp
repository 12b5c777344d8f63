/*
 * Stores, lists, edits and removes the chapters of stories. Lists come back oldest first by
 * creation date. Adding a chapter inserts it and then, if it is newer, brings the story's updated
 * date forward; editing or removing one leaves the story untouched. No lock is held, so the date
 * update relies on the database to settle concurrent additions.
 */
#include <utility>

#include "base/log.h"
#include "model/story/quote.h"
#include "model/story/stored.h"
#include "model/story/story.h"
#include "mongo/builder.h"
#include "mongo/error.h"

namespace taldex::story {
namespace {

// Only writes to the log; the chapter is still added.
void WarnOpenRules(const Story& story, const std::string& author, const std::string& title) {
  using internal::QuoteGo;
  base::Log("WARNING: AddChapter is breaking Open rules (story.id=" + QuoteGo(story.ID) +
            ", story.name=" + QuoteGo(story.Name) + ", chapter.author=" + QuoteGo(author) +
            ", chapter.title=" + QuoteGo(title) + ")");
}

base::Result<std::vector<Chapter>> ListChaptersOldestFirst(mongo::DocView filter) {
  mongo::Builder sort;
  sort.Int32("createdDate", 1);
  return internal::FindChapters(filter, mongo::FindOptions().Sort(sort.view()));
}

}  // namespace

base::Result<Chapter> FindChapterID(const std::string& id) {
  auto doc = internal::Chapters().FindOne(mongo::Filter("_id", id));
  if (!doc) return base::Fail(doc.error());
  return internal::DecodeChapter(*doc);
}

base::Result<std::vector<Chapter>> ListChapterStoryID(const std::string& story_id) {
  return ListChaptersOldestFirst(mongo::Filter("storyId", story_id));
}

// Chapters of different stories come back mixed, in one order by creation date; callers wanting
// them per story must group them.
base::Result<std::vector<Chapter>> ListChapterStoryIDs(const std::vector<std::string>& story_ids) {
  if (story_ids.empty()) return std::vector<Chapter>{};
  mongo::Builder filter;
  filter.In("storyId", story_ids);
  return ListChaptersOldestFirst(std::move(filter).Build());
}

base::Result<std::vector<Chapter>> Story::Chapters() const { return ListChapterStoryID(ID); }

// The chapter is inserted before the story's date is touched, so a failed insert leaves the date
// alone.
base::Result<Chapter> Story::AddChapter(const std::string& title, const std::string& author,
                                        const std::string& source, const base::Time& created_date,
                                        const base::Time& fictional_date) {
  if (!Open && author != Author) WarnOpenRules(*this, author, title);
  auto id = makeChapterID();
  if (!id) return base::Fail(id.error());
  Chapter chapter{*id, ID, title, author, source, created_date, fictional_date, created_date};
  if (auto inserted = internal::Chapters().InsertOne(internal::EncodeChapter(chapter)); !inserted)
    return base::Fail(inserted.error());

  // A chapter dated no later than this copy's date needs no story update, as when older chapters
  // are added afterwards.
  if (UpdatedDate.Before(created_date)) {
    // $max, not $set: of two chapters added at once, the one written last may
    // be the older, and the story's date must not go back.
    mongo::Builder update;
    // With 10:05 stored, a late write of 10:00 leaves 10:05 in place.
    update.Doc("$max", [&](mongo::Builder& max) { max.Time("updatedDate", created_date); });
    auto moved = internal::Stories().UpdateOne(mongo::Filter("_id", ID), std::move(update).Build());
    // The chapter is already stored by now, so a failed date update does not fail the call; this
    // copy just keeps its old date.
    if (moved && moved->matched > 0) UpdatedDate = created_date;
  }
  return chapter;
}

// Unlike Post::Edit, this writes even when no field differs, since the edited date is set each
// time. Empty strings are accepted, so a title or source can be cleared; an absent value leaves
// the field as it is.
base::Status Chapter::Edit(const std::optional<std::string>& title, const std::optional<std::string>& source,
                           const std::optional<base::Time>& fictional_date) {
  Chapter edited = *this;
  edited.EditedDate = base::Now();
  mongo::Builder set;
  set.Time("editedDate", edited.EditedDate);
  if (title && *title != Title) set.Str("title", edited.Title = *title);
  if (source && *source != Source) set.Str("source", edited.Source = *source);
  if (fictional_date && !fictional_date->SameInstant(FictionalDate))
    set.Time("fictionalDate", edited.FictionalDate = *fictional_date);

  mongo::Builder update;
  update.Doc("$set", set.view());
  auto result = internal::Chapters().UpdateOne(mongo::Filter("_id", ID), std::move(update).Build());
  if (!result) return base::Fail(result.error());
  // The chapter no longer exists; this object keeps its old values, including the edited date.
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  *this = std::move(edited);
  return base::Ok();
}

base::Status Chapter::Remove() const {
  auto removed = internal::Chapters().DeleteOne(mongo::Filter("_id", ID));
  if (!removed) return base::Fail(removed.error());
  // Removing a chapter that is already gone is reported as not found, so a second call on the same
  // object fails.
  if (*removed == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

}  // namespace taldex::story
