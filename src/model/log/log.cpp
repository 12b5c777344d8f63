#include "model/log/log.h"

#include "model/channel/channel.h"
#include "model/counter/counter.h"
#include "model/log/stored.h"
#include "mongo/error.h"

namespace taldex::log {

using internal::LogCollection;
using internal::PostCollection;

base::Result<Log> New(const base::Time& date, const std::string& channel, const std::string& title,
                      const std::string& event, const std::string& description, bool open) {
  // A number drawn here is not given back when a later step fails, so short identifiers can have
  // gaps.
  auto number = counter::Next("auto_increment", "Log");
  if (!number) return base::Fail(number.error());
  if (auto ensured = channel::Ensure(channel, open); !ensured) return base::Fail(ensured.error());

  // The values are matched to the fields of Log by position. Title, event and description are all
  // strings, so a swapped pair would still compile; the last, empty one is CharacterIDs.
  Log log{MakeLogID(date, channel), "L" + std::to_string(*number), date, channel, title, event, description, open,
          {}};
  if (auto inserted = LogCollection().InsertOne(internal::EncodeLog(log)); !inserted) return base::Fail(inserted.error());
  return log;
}

base::Result<Log> FindID(const std::string& id) {
  mongo::Builder filter;
  filter.Array("$or", [&](mongo::ArrayBuilder& any) {
    any.Doc([&](mongo::Builder& b) { b.Str("_id", id); });
    any.Doc([&](mongo::Builder& b) { b.Str("shortId", id); });
  });
  return internal::findLog(std::move(filter).Build());
}

base::Result<std::vector<Log>> List(int64_t limit) { return internal::listLog(mongo::Doc(), limit); }

base::Result<std::vector<Log>> ListSearch(const std::string& search, const std::vector<std::string>& channels,
                                          const std::vector<std::string>& characters,
                                          const std::vector<std::string>& events, bool open, int64_t limit) {
  // No post lock: which logs hold a matching post does not depend on any
  // log's order, and the search may span every log.
  mongo::Builder filter;
  if (!search.empty()) {
    mongo::Builder text;
    text.Doc("$text", [&](mongo::Builder& t) { t.Str("$search", search); });
    auto log_ids = PostCollection().DistinctStrings("logId", std::move(text).Build());
    if (!log_ids) return base::Fail(log_ids.error());
    if (log_ids->empty()) return std::vector<Log>{};
    // Posts name their log by the short identifier, or (stored by the
    // earlier server) by the long one: match either.
    filter.Array("$or", [&](mongo::ArrayBuilder& any) {
      any.Doc([&](mongo::Builder& b) { b.In("shortId", *log_ids); });
      any.Doc([&](mongo::Builder& b) { b.In("_id", *log_ids); });
    });
  }
  if (!channels.empty()) filter.In("channel", channels);
  if (!events.empty()) filter.In("event", events);
  if (!characters.empty()) filter.Doc("characterIds", [&](mongo::Builder& all) { all.Strings("$all", characters); });
  if (open) filter.Bool("open", true);
  return internal::listLog(std::move(filter).Build(), limit);
}

base::Status Log::Edit(const std::optional<std::string>& title, const std::optional<std::string>& event,
                       const std::optional<std::string>& description, std::optional<bool> open) {
  Log edited = *this;
  mongo::Builder set;
  bool changed = false;
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"title", &title}, {"event", &event}, {"description", &description}};
  // Runs parallel to fields: entry i here must be the member stored under key i there, so a new
  // field goes into both arrays at the same place.
  std::string* targets[] = {&edited.Title, &edited.Event, &edited.Description};
  for (size_t i = 0; i < std::size(fields); ++i) {
    const auto& [key, value] = fields[i];
    // An absent value is skipped, but an empty string counts as a value: against the title "Feast"
    // it is written, against an empty title it changes nothing.
    if (!*value || **value == *targets[i]) continue;
    set.Str(key, *targets[i] = **value);
    changed = true;
  }
  if (open && *open != Open) {
    set.Bool("open", edited.Open = *open);
    changed = true;
  }
  if (!changed) return base::Ok();

  mongo::Builder update;
  update.Doc("$set", set.view());
  // The update names only the changed fields, so character IDs that a derivation stored since this
  // object was read are not overwritten in the database.
  auto result = LogCollection().UpdateOne(mongo::Filter("_id", ID), std::move(update).Build());
  if (!result) return base::Fail(result.error());
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  *this = std::move(edited);
  return base::Ok();
}

base::Status Log::Remove() const {
  // Exclusive: an addition that found this log either inserts before the
  // removal starts, and its post goes with the log, or finds the log gone.
  auto positions = internal::PostLocks().Lock(ID);
  // The posts go first: should that fail, the log stays and a retry removes
  // both, where a log gone first would leave posts no call can reach.
  mongo::Builder its_posts;
  its_posts.In("logId", internal::PostLogIDs(*this));
  if (auto posts = PostCollection().DeleteMany(std::move(its_posts).Build()); !posts) return base::Fail(posts.error());
  auto removed = LogCollection().DeleteOne(mongo::Filter("_id", ID));
  if (!removed) return base::Fail(removed.error());
  if (*removed == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

}  // namespace taldex::log
