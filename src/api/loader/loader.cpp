/*
 * Looks up channels and characters by a named key in batches and hands out shared, read-only
 * records or copies of them. A call such as SharedChannel finds its named loader with Find, queues
 * the value, and turns the loaded Record into the asked type with As. Underneath, a batch function
 * reads the records for the queued keys and returns one result per key in key order, and Sharing
 * puts each record into a shared allocation. Channel, Character and Characters go the same way and
 * copy at the end.
 */
#include "api/loader/loader.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace taldex::api::loader {
namespace {

const base::ContextKey<Loader> kLoaderKey{"batch loader"};

using Batch = base::Result<std::vector<base::Result<Record>>>;

// Each key, in order, gets the first record whose key(record) equals it, or
// missing() (a hash look-up: a batch may hold thousands of keys). A record
// that answers one key only is moved into its result, not copied.
template <class T, class Key, class Missing>
Batch MatchKeys(const std::vector<std::string>& keys, std::vector<T>& records, Key key, Missing missing) {
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> matched(keys.size(), kNone);
  // How many keys each record still has to answer. If two keys match record r, the first takes a
  // copy (2 to 1) and the second moves it out (1 to 0); moving earlier would leave the second an
  // emptied record.
  std::vector<uint32_t> uses(records.size(), 0);
  {
    // The map's keys are views into the records' own strings, so the key function must not return
    // a view of a temporary. The block ends the map before the loop below moves records away.
    std::unordered_map<std::string_view, size_t> first;
    first.reserve(records.size());
    // try_emplace leaves an existing entry alone, so of two records with the same key the earlier
    // one wins.
    for (size_t r = 0; r < records.size(); ++r) first.try_emplace(key(records[r]), r);
    for (size_t k = 0; k < keys.size(); ++k) {
      auto found = first.find(keys[k]);
      if (found == first.end()) continue;
      matched[k] = found->second;
      ++uses[found->second];
    }
  }
  std::vector<base::Result<Record>> results;
  results.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    const size_t r = matched[k];
    if (r == kNone) {
      // A key without a record still gets a result, which keeps results at the same positions as
      // the keys.
      results.push_back(missing());
    } else if (--uses[r] == 0) {
      results.emplace_back(Record(std::move(records[r])));
    } else {
      results.emplace_back(Record(records[r]));
    }
  }
  return results;
}

// A name without a channel gives an empty channel, not an error, so the caller has to look at the
// record to tell.
Batch ChannelNameBatch(const std::vector<std::string>& names) {
  auto channels = channel::ListNames(names);
  if (!channels) return base::Fail(channels.error());
  return MatchKeys(
      names, *channels, [](const channel::Channel& c) -> std::string_view { return c.Name; },
      [] { return base::Result<Record>(Record(channel::Channel{})); });
}

// Unlike the name and nick batches, an ID without a character gives kNotFound. A single look-up
// passes that error on, while SharedCharacters puts an empty character in its place.
Batch CharacterIDBatch(const std::vector<std::string>& ids) {
  auto characters = character::ListIDs(ids);
  if (!characters) return base::Fail(characters.error());
  return MatchKeys(
      ids, *characters, [](const character::Character& c) -> std::string_view { return c.ID; },
      [] { return base::Result<Record>(base::Fail(kNotFound)); });
}

// Each nick gets the first character read for the batch that holds it
// ignoring case (the read matched nicks exactly), or an empty character.
Batch CharacterNickBatch(const std::vector<std::string>& nicks) {
  auto characters = character::ListNicks(nicks);
  if (!characters) return base::Fail(characters.error());
  std::vector<base::Result<Record>> results;
  results.reserve(nicks.size());
  for (const std::string& nick : nicks) {
    // Scans all characters for each nick, because HasNick decides the match and a map of exact
    // keys could not. The cost grows with nicks times characters.
    auto found = std::ranges::find_if(*characters, [&](const character::Character& c) { return c.HasNick(nick); });
    // Copied, not moved, since the same character may also answer a later nick of the batch.
    results.emplace_back(Record(found != characters->end() ? *found : character::Character{}));
  }
  return results;
}

// The record of the asked type, sharing the loaded one, or "incorrect type".
template <class T>
base::Result<std::shared_ptr<const T>> As(const base::Result<std::shared_ptr<const Record>>& loaded) {
  if (!loaded) return base::Fail(loaded.error());
  // Which type a Record holds is known only at run time, so a loader registered under a name of
  // the other kind shows up here, after the load.
  const T* record = std::get_if<T>(loaded->get());
  if (record == nullptr) return base::Fail(kIncorrectType);
  // This shared pointer points at the T inside the Record but shares ownership of the whole
  // Record, so nothing is copied and the Record lives as long as any such pointer.
  return std::shared_ptr<const T>(*loaded, record);
}

// The named loader's batch function over shared records: each record it
// returns is moved once into the one allocation every look-up then shares.
graphql::BatchLoader<std::string, std::shared_ptr<const Record>>::BatchFunction Sharing(BatchFunction batch) {
  return [batch = std::move(batch)](const std::vector<std::string>& keys)
             -> base::Result<std::vector<base::Result<std::shared_ptr<const Record>>>> {
    auto loaded = batch(keys);
    // An error here belongs to the read as a whole and fails the batch. An error of a single key
    // is passed on in the loop below and leaves the other keys' records intact.
    if (!loaded) return base::Fail(loaded.error());
    std::vector<base::Result<std::shared_ptr<const Record>>> shared;
    shared.reserve(loaded->size());
    for (base::Result<Record>& one : *loaded) {
      if (one) {
        shared.emplace_back(std::make_shared<const Record>(std::move(*one)));
      } else {
        shared.emplace_back(std::unexpected(std::move(one.error())));
      }
    }
    return shared;
  };
}

// What a character ID without a character gives in a list.
const std::shared_ptr<const character::Character>& NoCharacter() {
  // Allocated once and never deleted, so the reference stays valid even while other static objects
  // are being destroyed at exit. Every missing character in a list shares this one object.
  static const auto* none = new std::shared_ptr<const character::Character>(std::make_shared<const character::Character>());
  return *none;
}

}  // namespace

// The names have the form that Find builds: a prefix with its dot, then the key. A loader under
// another form would not be found.
std::vector<NamedLoader> DefaultLoaders() {
  return {
      {"Channel.name", ChannelNameBatch},
      {"Character.id", CharacterIDBatch},
      {"Character.nick", CharacterNickBatch},
  };
}

Loader::Loader(std::vector<NamedLoader> loaders) {
  // If two entries have the same name, the later one replaces the earlier.
  for (NamedLoader& named : loaders) loaders_[std::move(named.name)] = Batched::Create(Sharing(std::move(named.batch)));
}

std::shared_ptr<Loader> Loader::New() { return WithLoaders(DefaultLoaders()); }

std::shared_ptr<Loader> Loader::WithLoaders(std::vector<NamedLoader> loaders) {
  // The shared pointer made here is what lets ToContext call shared_from_this.
  return std::shared_ptr<Loader>(new Loader(std::move(loaders)));
}

base::Context Loader::ToContext(const base::Context& ctx) { return ctx.With(kLoaderKey, shared_from_this()); }

// Goes through every named loader, so a caller need not know which of them hold the records it
// changed.
void Loader::ClearCache() const {
  for (const auto& [name, loader] : loaders_) loader->ClearAll();
}

std::shared_ptr<Loader> FromContext(const base::Context& ctx) { return ctx.Value(kLoaderKey); }

// Accepts the key with or without its prefix: for "Channel.", both "name" and "Channel.name" find
// "Channel.name". A key of the other kind, such as "Character.id", becomes "Channel.Character.id"
// and finds nothing. The returned pointer is owned by loaders_; null means no such loader.
Loader::Batched* Loader::Find(std::string_view prefix, std::string_view key) const {
  std::string name(key);
  if (!key.starts_with(prefix)) name = std::string(prefix) + name;
  auto found = loaders_.find(name);
  return found == loaders_.end() ? nullptr : found->second.get();
}

// An unknown key fails at once through a ready result and queues nothing. Otherwise the conversion
// to T runs when the batch has delivered the record.
template <class T>
graphql::Deferred<std::shared_ptr<const T>> Loader::Load(std::string_view prefix, std::string_view key,
                                                         const std::string& value) const {
  Batched* batched = Find(prefix, key);
  if (batched == nullptr) return graphql::Deferred<std::shared_ptr<const T>>::Ready(base::Fail(kUnsupportedKey));
  return batched->Load(value).Then([](const base::Result<Shared>& loaded) { return As<T>(loaded); });
}

namespace {
template <class T>
base::Result<T> Copied(const base::Result<std::shared_ptr<const T>>& shared) {
  if (!shared) return base::Fail(shared.error());
  // The first star opens the result, the second the shared pointer. The caller gets its own copy
  // and may change it without touching the record that other look-ups share.
  return **shared;
}
}  // namespace

graphql::Deferred<channel::Channel> Loader::Channel(std::string_view key, const std::string& value) const {
  return SharedChannel(key, value).Then(Copied<channel::Channel>);
}

graphql::Deferred<character::Character> Loader::Character(std::string_view key, const std::string& value) const {
  return Load<character::Character>("Character.", key, value).Then(Copied<character::Character>);
}

graphql::Deferred<std::vector<character::Character>> Loader::Characters(std::string_view key,
                                                                        const std::vector<std::string>& values) const {
  using List = std::vector<character::Character>;
  return SharedCharacters(key, values)
      .Then([](const base::Result<std::vector<std::shared_ptr<const character::Character>>>& shared)
                -> base::Result<List> {
        if (!shared) return base::Fail(shared.error());
        List characters;
        characters.reserve(shared->size());
        // Each pointer can be followed without a check, because SharedCharacters fills the gaps
        // with NoCharacter and not with null.
        for (const auto& one : *shared) characters.push_back(*one);
        return characters;
      });
}

graphql::Deferred<std::shared_ptr<const channel::Channel>> Loader::SharedChannel(std::string_view key,
                                                                                const std::string& value) const {
  return Load<channel::Channel>("Channel.", key, value);
}

graphql::Deferred<std::vector<std::shared_ptr<const character::Character>>> Loader::SharedCharacters(
    std::string_view key, const std::vector<std::string>& values) const {
  using List = std::vector<std::shared_ptr<const character::Character>>;
  Batched* batched = Find("Character.", key);
  if (batched == nullptr) return graphql::Deferred<List>::Ready(base::Fail(kUnsupportedKey));
  return batched->LoadMany(values).Then([](const base::Result<std::vector<base::Result<Shared>>>& loaded)
                                            -> base::Result<List> {
    if (!loaded) return base::Fail(loaded.error());
    // Errors are checked before the list is built: one that is not kNotFound fails the whole list,
    // and the first in key order is the one reported.
    for (const base::Result<Shared>& one : *loaded) {
      if (!one && !one.error().Is(kNotFound)) return base::Fail(one.error());
    }
    List characters;
    characters.reserve(loaded->size());
    for (const base::Result<Shared>& one : *loaded) {
      if (!one) {
        // The empty character keeps the place of the missing one: for IDs a, x, b with x unknown,
        // the list is a, empty, b, so entry i still belongs to value i.
        characters.push_back(NoCharacter());
        continue;
      }
      auto found = As<character::Character>(one);
      // A record of the wrong type fails the whole list and is not replaced by an empty character.
      if (!found) return base::Fail(found.error());
      characters.push_back(std::move(*found));
    }
    return characters;
  });
}

}  // namespace taldex::api::loader
