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
// missing() (a hash look-up: a batch may hold thousands of keys).
template <class T, class Key, class Missing>
Batch MatchKeys(const std::vector<std::string>& keys, const std::vector<T>& records, Key key, Missing missing) {
  std::unordered_map<std::string_view, const T*> first;
  first.reserve(records.size());
  for (const T& record : records) first.try_emplace(key(record), &record);
  std::vector<base::Result<Record>> results;
  results.reserve(keys.size());
  for (const std::string& wanted : keys) {
    auto found = first.find(wanted);
    if (found != first.end()) {
      results.emplace_back(Record(*found->second));
    } else {
      results.push_back(missing());
    }
  }
  return results;
}

Batch ChannelNameBatch(const std::vector<std::string>& names) {
  auto channels = channel::ListNames(names);
  if (!channels) return base::Fail(channels.error());
  return MatchKeys(
      names, *channels, [](const channel::Channel& c) -> std::string_view { return c.Name; },
      [] { return base::Result<Record>(Record(channel::Channel{})); });
}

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
    auto found = std::ranges::find_if(*characters, [&](const character::Character& c) { return c.HasNick(nick); });
    results.emplace_back(Record(found != characters->end() ? *found : character::Character{}));
  }
  return results;
}

// The record of the asked type, or "incorrect type".
template <class T>
base::Result<T> As(const base::Result<Record>& loaded) {
  if (!loaded) return base::Fail(loaded.error());
  const T* record = std::get_if<T>(&*loaded);
  if (record == nullptr) return base::Fail(kIncorrectType);
  return *record;
}

}  // namespace

std::vector<NamedLoader> DefaultLoaders() {
  return {
      {"Channel.name", ChannelNameBatch},
      {"Character.id", CharacterIDBatch},
      {"Character.nick", CharacterNickBatch},
  };
}

Loader::Loader(std::vector<NamedLoader> loaders) {
  for (NamedLoader& named : loaders) loaders_[std::move(named.name)] = Batched::Create(std::move(named.batch));
}

std::shared_ptr<Loader> Loader::New() { return WithLoaders(DefaultLoaders()); }

std::shared_ptr<Loader> Loader::WithLoaders(std::vector<NamedLoader> loaders) {
  return std::shared_ptr<Loader>(new Loader(std::move(loaders)));
}

base::Context Loader::ToContext(const base::Context& ctx) { return ctx.With(kLoaderKey, shared_from_this()); }

std::shared_ptr<Loader> FromContext(const base::Context& ctx) { return ctx.Value(kLoaderKey); }

Loader::Batched* Loader::Find(std::string_view prefix, std::string_view key) const {
  std::string name(key);
  if (!key.starts_with(prefix)) name = std::string(prefix) + name;
  auto found = loaders_.find(name);
  return found == loaders_.end() ? nullptr : found->second.get();
}

template <class T>
graphql::Deferred<T> Loader::Load(std::string_view prefix, std::string_view key, const std::string& value) const {
  Batched* batched = Find(prefix, key);
  if (batched == nullptr) return graphql::Deferred<T>::Ready(base::Fail(kUnsupportedKey));
  return batched->Load(value).Then([](const base::Result<Record>& loaded) { return As<T>(loaded); });
}

graphql::Deferred<channel::Channel> Loader::Channel(std::string_view key, const std::string& value) const {
  return Load<channel::Channel>("Channel.", key, value);
}

graphql::Deferred<character::Character> Loader::Character(std::string_view key, const std::string& value) const {
  return Load<character::Character>("Character.", key, value);
}

graphql::Deferred<std::vector<character::Character>> Loader::Characters(std::string_view key,
                                                                        const std::vector<std::string>& values) const {
  using List = std::vector<character::Character>;
  Batched* batched = Find("Character.", key);
  if (batched == nullptr) return graphql::Deferred<List>::Ready(base::Fail(kUnsupportedKey));
  return batched->LoadMany(values).Then([](const base::Result<std::vector<base::Result<Record>>>& loaded)
                                            -> base::Result<List> {
    if (!loaded) return base::Fail(loaded.error());
    for (const base::Result<Record>& one : *loaded) {
      if (!one && !one.error().Is(kNotFound)) return base::Fail(one.error());
    }
    List characters;
    characters.reserve(loaded->size());
    for (const base::Result<Record>& one : *loaded) {
      if (!one) {
        characters.emplace_back();
        continue;
      }
      auto found = As<character::Character>(one);
      if (!found) return base::Fail(found.error());
      characters.push_back(std::move(*found));
    }
    return characters;
  });
}

}  // namespace taldex::api::loader
