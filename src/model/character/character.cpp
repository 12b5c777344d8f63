/*
 * Builds the filters and updates for character documents and turns what comes back into records.
 * Look-ups go through find or list, which hand decoded copies to the caller. Changing methods
 * write to the database first and touch the record only afterwards: the nick methods take over the
 * list from the document their update returned, while Edit swaps in a copy it prepared beforehand.
 * The collection handles are opened by the set-up function, so that must have run before anything
 * here is called.
 */
#include "model/character/character.h"

#include <algorithm>
#include <unordered_set>

#include "model/character/nick_fold.h"
#include "model/character/stored.h"
#include "model/counter/counter.h"
#include "mongo/builder.h"
#include "mongo/error.h"

namespace taldex::character {
namespace {

using internal::Characters;

base::Result<Character> find(mongo::DocView filter) {
  auto doc = Characters().FindOne(filter);
  if (!doc) return base::Fail(doc.error());
  return internal::Decode(*doc);
}

base::Result<std::vector<Character>> list(mongo::DocView filter) {
  return internal::FindAll(filter);
}

// Updates this character's document; a document that is gone is "not found".
base::Status UpdateByID(const std::string& id, mongo::Doc update) {
  auto result = Characters().UpdateOne(mongo::Filter("_id", id), update);
  if (!result) return base::Fail(result.error());
  // Tests matched, not modified: an update that finds the document but leaves its values as they
  // were still succeeds.
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

// The character IDs that at least one log lists.
base::Result<std::vector<std::string>> LoggedCharacterIDs() {
  mongo::Builder listed;
  // The filter {characterIds: {$ne: null}} passes over logs where the field is absent or null; the
  // distinct query then yields single IDs, not whole arrays.
  listed.Doc("characterIds", [](mongo::Builder& ne) { ne.Null("$ne"); });
  return internal::Logs().DistinctStrings("characterIds", std::move(listed).Build());
}

}  // namespace

base::Result<Character> New(const std::string& nick, const std::string& name, const std::string& short_name,
                            const std::string& author, const std::string& description) {
  if (nick.empty() || name.empty() || author.empty()) return base::Fail(kMissingFields);
  // Another character holding the nick exactly refuses it; a failed look-up
  // lets the insert decide (the unique nick index has the last word).
  if (auto holder = FindNick(nick); holder && !holder->ID.empty()) return base::Fail(kNickOccupied);
  // Drawn only after the checks, so a refused request uses up no number. If the insert below
  // fails, the number is lost and leaves a gap in the IDs.
  auto number = counter::Next("auto_increment", "Character");
  if (!number) return base::Fail(number.error());

  // With number 12 the ID is "C12". An empty short name for "Anna Maria Berg" becomes "Anna"; a
  // name without a space is taken whole, because find then returns npos.
  Character character{"C" + std::to_string(*number),
                      {nick},
                      name,
                      short_name.empty() ? name.substr(0, name.find(' ')) : short_name,
                      author,
                      description};
  // A nick taken between the look-up and this insert fails on the unique index, and the caller
  // then gets the database's duplicate-key error instead of kNickOccupied.
  if (auto inserted = Characters().InsertOne(internal::Encode(character)); !inserted) {
    return base::Fail(inserted.error());
  }
  return character;
}

base::Result<Character> FindID(const std::string& id) { return find(mongo::Filter("_id", id)); }

// Equality on an array field matches any element, so secondary nicks are found too. Case counts
// here, unlike in AddNick and RemoveNick.
base::Result<Character> FindNick(const std::string& nick) { return find(mongo::Filter("nicks", nick)); }

base::Result<std::vector<Character>> List() { return list(mongo::Doc()); }

base::Result<std::vector<Character>> ListIDs(const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<Character>{};
  mongo::Builder filter;
  filter.In("_id", ids);
  return list(std::move(filter).Build());
}

base::Result<std::vector<Character>> ListNicks(const std::vector<std::string>& nicks) {
  if (nicks.empty()) return std::vector<Character>{};
  mongo::Builder filter;
  filter.In("nicks", nicks);
  return list(std::move(filter).Build());
}

base::Result<std::vector<Character>> ListFilter(const std::vector<std::string>& ids,
                                                const std::vector<std::string>& nicks,
                                                const std::vector<std::string>& names,
                                                const std::optional<std::string>& author,
                                                const std::optional<std::string>& search, std::optional<bool> logged) {
  std::vector<std::string> wanted_ids = ids;
  const bool only_logged = logged.value_or(false);
  if (only_logged) {
    auto listed = LoggedCharacterIDs();
    if (!listed) return base::Fail(listed.error());
    // No ids means no restriction, so the logged IDs become the whole list; otherwise the two
    // lists are intersected. With logs listing C2 and C5, ids {C1, C2} leave {C2}, and empty ids
    // give {C2, C5}.
    if (wanted_ids.empty()) {
      wanted_ids = std::move(*listed);
    } else {
      const std::unordered_set<std::string> in_logs(listed->begin(), listed->end());
      std::erase_if(wanted_ids, [&](const std::string& id) { return !in_logs.contains(id); });
    }
    // No character listed by any log (of those asked for): nothing can match.
    if (wanted_ids.empty()) return std::vector<Character>{};
  }

  mongo::Builder filter;
  // An empty list adds no condition, which is why the logged branch has to return early: an empty
  // intersection reaching this point would match characters that no log lists.
  if (!wanted_ids.empty()) filter.In("_id", wanted_ids);
  if (!nicks.empty()) filter.In("nicks", nicks);
  if (!names.empty()) filter.In("name", names);
  if (author) filter.Str("author", *author);
  if (search) filter.Doc("$text", [&](mongo::Builder& text) { text.Str("$search", *search); });
  return list(std::move(filter).Build());
}

base::Status Character::AddNick(const std::string& nick) {
  if (nick.empty()) return base::Fail(kMissingFields);
  // The case-insensitive test cannot be put to the database exactly, so the
  // push is conditional on the stored list being the one just tested: a
  // racing change makes it match nothing, and the test runs again on what is
  // stored then. Of concurrent additions of one nick exactly one succeeds.
  std::vector<std::string> held = Nicks;
  // The first round tests the record's own, possibly outdated, list. Say it holds {A} while {A, B}
  // is stored, and "b" is added: the push matches nothing, the reload brings {A, B}, and the
  // second round ends with kNickExists.
  for (int attempt = 0; attempt < kNickWriteAttempts; ++attempt) {
    if (std::ranges::any_of(held, [&](const std::string& n) { return SameNickIgnoringCase(n, nick); })) {
      return base::Fail(kNickExists);
    }
    mongo::Builder unchanged;
    // Compares the whole array, order included, so any change to the stored nicks makes the filter
    // miss.
    unchanged.Str("_id", ID).Strings("nicks", held);
    mongo::Builder update;
    update.Doc("$push", [&](mongo::Builder& push) { push.Str("nicks", nick); });
    auto pushed = Characters().FindOneAndUpdate(unchanged.view(), std::move(update).Build());
    if (pushed) {
      auto stored = internal::Decode(*pushed);
      if (!stored) return base::Fail(stored.error());
      Nicks = std::move(stored->Nicks);
      return base::Ok();
    }
    // Only "not found" leads to another round; a nick held by another character comes back as the
    // unique index's error. The look-up that follows tells a changed list from a deleted
    // character, whose "not found" ends the loop.
    if (!pushed.error().Is(mongo::kNotFound)) return base::Fail(pushed.error());
    auto now = FindID(ID);
    if (!now) return base::Fail(now.error());
    held = std::move(now->Nicks);
  }
  return base::Fail(kNicksBusy);
}

base::Status Character::RemoveNick(const std::string& nick) {
  auto held = std::ranges::find_if(Nicks, [&](const std::string& n) { return SameNickIgnoringCase(n, nick); });
  if (held == Nicks.end()) return base::Fail(kNickMissing);
  mongo::Builder update;
  // $pull compares exactly, so it is given the spelling held in the record: removing "alice" from
  // a character with "Alice" must pull "Alice".
  update.Doc("$pull", [&](mongo::Builder& pull) { pull.Str("nicks", *held); });
  // $pull takes every copy, should the nick be stored twice (as additions
  // racing each other once could): the record takes the list as stored.
  auto pulled = Characters().FindOneAndUpdate(mongo::Filter("_id", ID), std::move(update).Build());
  if (!pulled) return base::Fail(pulled.error());
  auto stored = internal::Decode(*pulled);
  if (!stored) return base::Fail(stored.error());
  Nicks = std::move(stored->Nicks);
  return base::Ok();
}

base::Status Character::Edit(const std::string& name, const std::string& short_name,
                             const std::string& description) {
  // Changes collect in this copy, so a failed write leaves the record as it was.
  Character edited = *this;
  mongo::Builder set;
  bool changed = false;
  const std::tuple<const char*, const std::string&, std::string&> fields[] = {
      {"name", name, edited.Name},
      {"shortName", short_name, edited.ShortName},
      {"description", description, edited.Description}};
  for (const auto& [key, value, field] : fields) {
    // An empty argument means "leave as it is", so a field cannot be cleared through Edit.
    if (value.empty() || value == field) continue;
    // field refers into the copy, so this one expression updates it and adds the same value to the
    // $set.
    set.Str(key, field = value);
    changed = true;
  }
  if (!changed) return base::Ok();

  mongo::Builder update;
  update.Doc("$set", set.view());
  if (auto updated = UpdateByID(ID, std::move(update).Build()); !updated) return updated;
  *this = std::move(edited);
  return base::Ok();
}

base::Status Character::Remove() const {
  auto removed = Characters().DeleteOne(mongo::Filter("_id", ID));
  if (!removed) return base::Fail(removed.error());
  // Deleting nothing is no error to the database, so the count is what reveals a character that
  // was already gone.
  if (*removed == 0) return base::Fail(mongo::kNotFound);
  return base::Ok();
}

}  // namespace taldex::character
