/*
 * Creates, finds, lists, edits and deletes channel records through the collection handle that the
 * set-up function opens, so set-up has to run before a call here touches the database. Reads pass
 * stored documents through Decode and hand out copies, while New inserts what Encode builds. A
 * record is addressed by its name, which is the document's _id, so the database itself refuses a
 * second channel of the same name.
 */
#include "model/channel/channel.h"

#include "model/channel/stored.h"
#include "mongo/builder.h"
#include "mongo/error.h"

namespace taldex::channel {

using internal::Channels;

base::Result<Channel> New(const std::string& name, bool logged, bool hub, const std::string& event,
                          const std::string& location) {
  if (!ValidName(name)) return base::Fail(kInvalidName);
  Channel channel{name, logged, hub, event, location};
  if (auto inserted = Channels().InsertOne(internal::Encode(channel)); !inserted) return base::Fail(inserted.error());
  return channel;
}

// The name rule is applied in New, so a name such as "ab" is first looked up and fails with
// kInvalidName once nothing is found under it.
base::Result<Channel> Ensure(const std::string& name, bool logged) {
  auto found = FindName(name);
  // An error other than "not found" leaves open whether the channel exists, so it goes back to the
  // caller instead of leading to an insert.
  if (found || !found.error().Is(mongo::kNotFound)) return found;
  auto created = New(name, logged, false, "", "");
  if (created || !mongo::IsDuplicateKey(created.error())) return created;
  // Another request created the channel between our look-up and our insert;
  // it exists now, which is all the caller asked for.
  return FindName(name);
}

base::Result<Channel> FindName(const std::string& name) {
  auto doc = Channels().FindOne(mongo::Filter("_id", name));
  if (!doc) return base::Fail(doc.error());
  return internal::Decode(*doc);
}

base::Result<std::vector<Channel>> List(std::optional<bool> logged, const std::optional<std::string>& event_name,
                                        const std::optional<std::string>& location_name) {
  mongo::Builder filter;
  if (logged) filter.Bool("logged", *logged);
  if (event_name) filter.Str("event", *event_name);
  if (location_name) filter.Str("location", *location_name);
  return internal::FindAll(std::move(filter).Build());
}

base::Result<std::vector<Channel>> ListNames(const std::vector<std::string>& names) {
  if (names.empty()) return std::vector<Channel>{};
  mongo::Builder filter;
  filter.In("_id", names);
  return internal::FindAll(std::move(filter).Build());
}

base::Status Channel::Edit(std::optional<bool> logged, std::optional<bool> hub,
                           const std::optional<std::string>& event, const std::optional<std::string>& location) {
  // Changes are made on a copy that replaces this record after the write, so a failed update
  // leaves the record as it was.
  Channel edited = *this;
  mongo::Builder set;
  bool changed = false;
  // Fields equal to the record stay out of $set, so the update does not write them back over
  // another caller's change.
  if (logged && *logged != Logged) {
    set.Bool("logged", edited.Logged = *logged);
    changed = true;
  }
  if (hub && *hub != Hub) {
    set.Bool("hub", edited.Hub = *hub);
    changed = true;
  }
  if (event && *event != Event) {
    set.Str("event", edited.Event = *event);
    changed = true;
  }
  if (location && *location != Location) {
    set.Str("location", edited.Location = *location);
    changed = true;
  }
  if (!changed) return base::Ok();

  mongo::Builder update;
  update.Doc("$set", set.view());
  auto result = Channels().UpdateOne(mongo::Filter("_id", Name), std::move(update).Build());
  if (!result) return base::Fail(result.error());
  // The matched count is zero when no document has this name any more.
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  *this = std::move(edited);
  return base::Ok();
}

base::Status Channel::Remove() const {
  auto removed = Channels().DeleteOne(mongo::Filter("_id", Name));
  if (!removed) return base::Fail(removed.error());
  if (*removed == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

}  // namespace taldex::channel
