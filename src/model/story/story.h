// Stories, their chapters and their tags.
//
// A story is a titled, categorised piece of in-world writing owned by one user;
// its text lives in chapters, each with its own author; tags (kind and name)
// tie stories that share a character, place, organisation, event or series.
// The package knows nothing of sessions or permissions.
//
// Stored layout, collection "story.stories", keys in this order:
//   _id            string    ID: "S" and 15 random base-36 characters
//   author         string    Author (the owner's user ID)
//   name           string    Name
//   category       string    Category
//   open           bool      Open: other users may add chapters
//   listed         bool      Listed: shown in story lists and the tag list
//   tags           array     Tags, sub-documents {kind, name} in that key order
//                            (filters match whole sub-documents), in order of
//                            addition; an empty array when there are none
//   createdDate    datetime  CreatedDate
//   fictionalDate  datetime  FictionalDate, left out when zero
//   updatedDate    datetime  UpdatedDate: the creation time, moved forward by
//                            each new chapter, never backwards
//
// Stored layout, collection "story.chapters", keys in this order:
//   _id            string    ID: "SC" and 22 random base-36 characters
//   storyId        string    StoryID
//   title          string    Title
//   author         string    Author (the user credited with the chapter)
//   source         string    Source: the text in Markdown
//   createdDate    datetime  CreatedDate
//   fictionalDate  datetime  FictionalDate, left out when zero
//   editedDate     datetime  EditedDate: CreatedDate until the first edit
//
// The categories ("Info", "News", "Document", "Background", "Story") and tag
// kinds ("Organization", "Character", "Location", "Event", "Series") are
// checked by the API; the model stores whatever it is given.
//
// Operations return copies; a method changes its record only after the
// database accepted the write. Database errors pass up unchanged ("not found"
// for a look-up that finds nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/time.h"

namespace taldex::story {

inline constexpr base::ErrorKind kTagExists{"Tag already exists"};
inline constexpr base::ErrorKind kTagMissing{"Tag does not exist"};
inline constexpr base::ErrorKind kNegativeLimit{"Limit cannot be negative"};
// New and AddTag with a tag whose kind or name is empty: such a tag ties
// nothing together. Stored tags of that kind are still read and removed.
inline constexpr base::ErrorKind kTagIncomplete{"Tag kind and name cannot be empty"};

struct Tag {
  std::string Kind;
  std::string Name;

  // Same kind and same name, byte for byte (letter case matters).
  bool Equal(const Tag& other) const { return Kind == other.Kind && Name == other.Name; }

  friend bool operator==(const Tag&, const Tag&) = default;
  // By kind, then by name, both in byte order.
  friend auto operator<=>(const Tag&, const Tag&) = default;
};

struct Chapter {
  std::string ID;
  std::string StoryID;
  std::string Title;
  std::string Author;
  std::string Source;
  base::Time CreatedDate;
  base::Time FictionalDate;
  base::Time EditedDate;

  // Sets the given fields that differ (a date counts as equal when it is the
  // same instant) and always moves EditedDate to now, in one $set.
  base::Status Edit(const std::optional<std::string>& title, const std::optional<std::string>& source,
                    const std::optional<base::Time>& fictional_date);
  // Deletes the chapter ("not found" when it is already gone).
  base::Status Remove() const;

  friend bool operator==(const Chapter&, const Chapter&) = default;
};

struct Story {
  std::string ID;
  std::string Author;
  std::string Name;
  std::string Category;
  bool Open = false;
  bool Listed = false;
  std::vector<Tag> Tags;
  base::Time CreatedDate;
  base::Time FictionalDate;
  base::Time UpdatedDate;

  // Sets the given fields that differ (a date counts as equal when it is the
  // same instant) with one $set; writes nothing when none differs. Author,
  // CreatedDate and UpdatedDate never change here.
  base::Status Edit(const std::optional<std::string>& name, const std::optional<std::string>& category,
                    std::optional<bool> listed, std::optional<bool> open,
                    const std::optional<base::Time>& fictional_date);
  // Deletes the story ("not found" when it is already gone). Its chapters stay.
  base::Status Remove() const;
  // The story's chapters, oldest first.
  base::Result<std::vector<Chapter>> Chapters() const;
  // Stores a new chapter of this story. When the story is not open and the
  // chapter's author is not the story's, the process log gets a warning line;
  // the chapter is added all the same. A chapter created later than the
  // story's UpdatedDate moves it forward (with $max in the database, so
  // chapters added at the same time never move it back); a failure of that
  // second write is ignored.
  base::Result<Chapter> AddChapter(const std::string& title, const std::string& author, const std::string& source,
                                   const base::Time& created_date, const base::Time& fictional_date);
  // Appends the tag; "Tag already exists" when the record or the stored story
  // holds an equal one (one conditional update, so concurrent additions store
  // it once), kTagIncomplete when its kind or name is empty. On success Tags
  // is the stored list.
  base::Status AddTag(const Tag& tag);
  // Removes every tag equal to it, as the database's $pull does; "Tag does not
  // exist" when the record holds none. On success Tags is the stored list.
  base::Status RemoveTag(const Tag& tag);

  friend bool operator==(const Story&, const Story&) = default;
};

// Stores a new story with UpdatedDate equal to the created date; the tags are
// stored as given, duplicates included (kTagIncomplete for a tag with an empty
// kind or name, before anything is stored).
base::Result<Story> New(const std::string& name, const std::string& author, const std::string& category, bool listed,
                        bool open, const std::vector<Tag>& tags, const base::Time& created_date,
                        const base::Time& fictional_date);
base::Result<Story> FindID(const std::string& id);

// Which stories List returns; every condition that is set must hold.
struct ListFilter {
  std::string Author{};    // empty: any
  std::string Category{};  // empty: any
  // At least one of these tags, compared as whole tags; empty: any.
  std::vector<Tag> Tags{};
  // A fictional date in [earliest, latest); a zero bound sets no condition.
  // Stories without a fictional date never match a date condition.
  base::Time EarliestFictionalDate{};
  base::Time LatestFictionalDate{};
  // Unlisted stories only when true, listed ones only otherwise.
  bool Unlisted = false;
  std::optional<bool> Open{};  // none: either
  // At most this many stories; 0: no limit. A negative limit is refused with
  // "Limit cannot be negative".
  int64_t Limit = 0;
};

// The stories matching filter, most recently updated first.
//   story::List({.Author = "ada", .Tags = {{"Character", "Ada"}}, .Limit = 10});
base::Result<std::vector<Story>> List(const ListFilter& filter);
// Every distinct tag of the listed stories, once each, sorted by kind and then
// name in byte order.
base::Result<std::vector<Tag>> ListTags();

base::Result<Chapter> FindChapterID(const std::string& id);
// The chapters of the story, oldest first.
base::Result<std::vector<Chapter>> ListChapterStoryID(const std::string& story_id);
// The chapters of all these stories in one read, oldest first (each story's
// own chapters in the order ListChapterStoryID gives them).
base::Result<std::vector<Chapter>> ListChapterStoryIDs(const std::vector<std::string>& story_ids);

// A new story ID: "S" and 15 base-36 characters from the secure random source.
base::Result<std::string> makeStoryID();
// A new chapter ID: "SC" and 22 base-36 characters from the secure random source.
base::Result<std::string> makeChapterID();

// Registers the set-up functions of "story.chapters" and then "story.stories"
// with the store (idempotent); server::RegisterAll calls it in the fixed order.
void Register();

}  // namespace taldex::story
