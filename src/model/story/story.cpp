/*
 * Creates, finds, lists, edits, tags and removes stories in the story collection. The changing
 * methods write to the database first and touch the record in memory only after that succeeds, so
 * a failed call leaves the record as it was. Edit sends just the fields that differ, while the tag
 * methods replace the record's tags with the list the database returns. No lock is taken here;
 * where concurrent callers matter, the update's own filter decides.
 */
#include "model/story/story.h"

#include <algorithm>
#include <utility>

#include "model/story/stored.h"
#include "mongo/builder.h"
#include "mongo/error.h"

namespace taldex::story {

using internal::Stories;

namespace {

// One update of the story by its ID; "not found" when the story is gone.
base::Status UpdateStory(const std::string& id, mongo::DocView update) {
  auto result = Stories().UpdateOne(mongo::Filter("_id", id), update);
  if (!result) return base::Fail(result.error());
  // Tests matched and not the number of changed documents, so writing values the story already has
  // counts as success.
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

// {operator: {tags: {kind, name}}}
mongo::Doc TagUpdate(std::string_view op, const Tag& tag) {
  mongo::Builder update;
  update.Doc(op, [&](mongo::Builder& fields) {
    fields.Doc("tags", [&](mongo::Builder& sub) { internal::AppendTag(sub, tag); });
  });
  return std::move(update).Build();
}

// Guards the ways a tag gets stored, New and AddTag; RemoveTag does not need it, as it first looks
// for the tag among those held.
base::Status CheckTag(const Tag& tag) {
  if (tag.Kind.empty() || tag.Name.empty()) return base::Fail(kTagIncomplete);
  return base::Ok();
}

// The tags of the story document stored now, into tags.
base::Status TakeStoredTags(mongo::DocView stored, std::vector<Tag>& tags) {
  // The whole document is decoded but just its tags are taken; changes others made to the
  // remaining fields do not reach the record.
  auto story = internal::DecodeStory(stored);
  if (!story) return base::Fail(story.error());
  tags = std::move(story->Tags);
  return base::Ok();
}

}  // namespace

base::Result<Story> New(const std::string& name, const std::string& author, const std::string& category, bool listed,
                        bool open, const std::vector<Tag>& tags, const base::Time& created_date,
                        const base::Time& fictional_date) {
  // All tags are checked before an identifier is made, so one incomplete tag means nothing is
  // stored.
  for (const Tag& tag : tags)
    if (auto complete = CheckTag(tag); !complete) return base::Fail(complete.error());
  auto id = makeStoryID();
  if (!id) return base::Fail(id.error());
  // The fields are filled by position, and open comes before listed here although the parameters
  // have them the other way round. Both are bool, so a swap would compile unnoticed. created_date
  // fills two fields.
  Story story{*id, author, name, category, open, listed, tags, created_date, fictional_date, created_date};
  if (auto inserted = Stories().InsertOne(internal::EncodeStory(story)); !inserted) return base::Fail(inserted.error());
  return story;
}

base::Result<Story> FindID(const std::string& id) {
  auto doc = Stories().FindOne(mongo::Filter("_id", id));
  if (!doc) return base::Fail(doc.error());
  return internal::DecodeStory(*doc);
}

base::Result<std::vector<Story>> List(const ListFilter& filter) {
  // Rejected up front because the database gives negative limits a meaning of their own, and the
  // cast to size_t below needs a non-negative value. Zero means no limit.
  if (filter.Limit < 0) return base::Fail(kNegativeLimit);
  mongo::Builder query;
  if (!filter.Author.empty()) query.Str("author", filter.Author);
  if (!filter.Category.empty()) query.Str("category", filter.Category);
  if (!filter.Tags.empty()) {
    // One matching tag is enough. The database compares sub-documents whole, key order included,
    // so the tags must be built by AppendTag, with kind before name as they are stored.
    query.In("tags", [&](mongo::ArrayBuilder& any) {
      for (const Tag& tag : filter.Tags) any.Doc([&](mongo::Builder& sub) { internal::AppendTag(sub, tag); });
    });
  }
  const bool from = !filter.EarliestFictionalDate.IsZero();
  const bool until = !filter.LatestFictionalDate.IsZero();
  // The range includes its start and excludes its end, so a list from 1 March until 1 April and
  // one from 1 April until 1 May share no story. A zero time leaves that side open.
  if (from || until) {
    query.Doc("fictionalDate", [&](mongo::Builder& range) {
      if (from) range.Time("$gte", filter.EarliestFictionalDate);
      if (until) range.Time("$lt", filter.LatestFictionalDate);
    });
  }
  // Always a condition: Unlisted selects the unlisted stories instead of the listed ones, not
  // both.
  query.Bool("listed", !filter.Unlisted);
  // Unset lists open and closed stories alike.
  if (filter.Open) query.Bool("open", *filter.Open);

  mongo::Builder sort;
  sort.Int32("updatedDate", -1);
  auto options = mongo::FindOptions().Sort(sort.view()).Limit(filter.Limit);
  auto stories = internal::FindStories(std::move(query).Build(), options);
  // A store that returns a story once per matching tag may fill the limit with
  // repeats; the list never holds more than asked for.
  if (stories && filter.Limit > 0 && stories->size() > static_cast<size_t>(filter.Limit))
    stories->resize(filter.Limit);
  return stories;
}

base::Result<std::vector<Tag>> ListTags() {
  mongo::Builder filter;
  // Comparing with $ne null leaves out stories whose tags are null or absent.
  filter.Bool("listed", true).Doc("tags", [](mongo::Builder& ne) { ne.Null("$ne"); });
  // Distinct on an array field yields the single elements, so each value is one tag and not a
  // list.
  auto values = Stories().Distinct("tags", std::move(filter).Build());
  if (!values) return base::Fail(values.error());
  std::vector<Tag> tags;
  tags.reserve(64);
  for (const mongo::Element& value : values->view()) {
    auto sub = value.AsDoc();
    if (!sub) return base::Fail(sub.error());
    auto tag = internal::DecodeTag(*sub);
    // One tag that cannot be decoded fails the whole call; no partial list is returned.
    if (!tag) return base::Fail(tag.error());
    tags.push_back(std::move(*tag));
  }
  // Sorting brings equal tags together, as std::unique needs. The database tells sub-documents
  // apart by key order, so a tag stored name first and the same tag stored kind first arrive as
  // two values.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

// Fields are compared with this copy, not with the stored story. An empty name or category is a
// value like any other and is written; only an absent optional leaves a field alone. updatedDate
// is not set, so an edit does not move the story in List.
base::Status Story::Edit(const std::optional<std::string>& name, const std::optional<std::string>& category,
                         std::optional<bool> listed, std::optional<bool> open,
                         const std::optional<base::Time>& fictional_date) {
  Story edited = *this;
  mongo::Builder set;
  bool changed = false;
  if (name && *name != Name) {
    set.Str("name", edited.Name = *name);
    changed = true;
  }
  if (category && *category != Category) {
    set.Str("category", edited.Category = *category);
    changed = true;
  }
  if (listed && *listed != Listed) {
    set.Bool("listed", edited.Listed = *listed);
    changed = true;
  }
  if (open && *open != Open) {
    set.Bool("open", edited.Open = *open);
    changed = true;
  }
  if (fictional_date && !fictional_date->SameInstant(FictionalDate)) {
    set.Time("fictionalDate", edited.FictionalDate = *fictional_date);
    changed = true;
  }
  if (!changed) return base::Ok();

  mongo::Builder update;
  update.Doc("$set", set.view());
  if (auto updated = UpdateStory(ID, std::move(update).Build()); !updated) return updated;
  *this = std::move(edited);
  return base::Ok();
}

base::Status Story::Remove() const {
  auto removed = Stories().DeleteOne(mongo::Filter("_id", ID));
  if (!removed) return base::Fail(removed.error());
  // Removing a story a second time therefore reports not found. The record in memory stays as it
  // is.
  if (*removed == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

base::Status Story::AddTag(const Tag& tag) {
  if (auto complete = CheckTag(tag); !complete) return complete;
  // Saves a round trip when this copy already shows the tag; the copy may be old, so the filter
  // below has the final say.
  if (std::any_of(Tags.begin(), Tags.end(), [&](const Tag& held) { return held.Equal(tag); }))
    return base::Fail(kTagExists);
  // The push matches only while no equal tag is stored, so of concurrent
  // additions of one tag exactly one succeeds.
  mongo::Builder without;
  without.Str("_id", ID);
  // $elemMatch requires kind and name in the same element. With tags (a, x) and (b, y) stored,
  // adding (a, y) must work, but separate conditions on the two keys would find a and y in
  // different tags and refuse it.
  without.Doc("tags", [&](mongo::Builder& tags) {
    tags.Doc("$not", [&](mongo::Builder& no) {
      no.Doc("$elemMatch", [&](mongo::Builder& equal) { equal.Str("kind", tag.Kind).Str("name", tag.Name); });
    });
  });
  auto pushed = Stories().FindOneAndUpdate(without.view(), TagUpdate("$push", tag));
  if (!pushed) {
    if (!pushed.error().Is(mongo::kNotFound)) return base::Fail(pushed.error());
    // Either the story is gone or it holds the tag.
    if (auto exists = FindID(ID); !exists) return base::Fail(exists.error());
    return base::Fail(kTagExists);
  }
  return TakeStoredTags(*pushed, Tags);
}

// This copy decides whether the tag counts as missing. If another caller removed it in the
// meantime, the update still finds the story by its ID, pulls nothing and succeeds, and the record
// takes over the current list.
base::Status Story::RemoveTag(const Tag& tag) {
  auto held = std::find_if(Tags.begin(), Tags.end(), [&](const Tag& t) { return t.Equal(tag); });
  if (held == Tags.end()) return base::Fail(kTagMissing);
  // $pull takes every equal tag (New stores tags as given, duplicates
  // included); the record takes the list as stored after it.
  auto pulled = Stories().FindOneAndUpdate(mongo::Filter("_id", ID), TagUpdate("$pull", tag));
  if (!pulled) return base::Fail(pulled.error());
  return TakeStoredTags(*pulled, Tags);
}

}  // namespace taldex::story
