// The per-request batch loader: look-ups of channels and characters that the
// resolvers of one request make are gathered and answered by one database
// read per kind of key, instead of one read per look-up.
//
//   base::Context ctx = loader::WithRequestLoaders(request_ctx);   // once per request (request.h)
//   ...
//   std::shared_ptr<loader::Loader> loader = loader::FromContext(ctx);
//   graphql::Deferred<channel::Channel> lobby = loader->Channel("name", "#lobby");
//
// Named loaders, one row each in the table of loader.cpp, each over the
// engine's batch loader (graphql/execution/batch_loader.h) with its defaults:
// a cache per loader, no limit on the keys of a batch.
//   "Channel.name"    channels by name; a name without a channel gives an
//                     empty channel, without error
//   "Character.id"    characters by ID; an unknown ID gives "not found"
//   "Character.nick"  characters by nick: the first character read for the
//                     batch that holds the nick ignoring case (the read itself
//                     matches nicks exactly); none gives an empty character,
//                     without error
// A failed read fails every key of its batch with the read's error.
//
// When batches run: when nothing else in the request can proceed, as the
// engine dispatches every batch loader, not after a window of 1 millisecond
// from the first look-up. All items of a list start their look-ups before any
// of them waits, so a list level meets in one batch without any timer, and no
// look-up waits for a clock.
//
// Key names are given with or without their type's prefix ("name" or
// "Channel.name"); one that names no loader of that type is "unsupported key".
// A key looked up twice through one Loader is read once, until ClearCache
// (which every write calls once its model call has run); as one Loader serves
// one request, nothing is cached across requests. Safe for concurrent use by
// the resolvers of its request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "graphql/execution/batch_loader.h"
#include "model/channel/channel.h"
#include "model/character/character.h"

namespace taldex::api::loader {

// The key name names no loader of the asked type.
inline constexpr base::ErrorKind kUnsupportedKey{"unsupported key"};
// A loader delivered a record of another type than asked for.
inline constexpr base::ErrorKind kIncorrectType{"incorrect type"};
// A character ID that matches no character; Characters turns it into an
// empty entry.
inline constexpr base::ErrorKind kNotFound{"not found"};
// The context carries no loader of the kind a field needs; the contexts of
// the endpoint (request.h) always carry every kind.
inline constexpr base::ErrorKind kNoLoader{"no loader"};

// What a named loader delivers.
using Record = std::variant<channel::Channel, character::Character>;

// The batch function of a named loader: one result per key, in key order, or
// the error of the read, which fails every key.
using BatchFunction = std::function<base::Result<std::vector<base::Result<Record>>>(const std::vector<std::string>& keys)>;

struct NamedLoader {
  std::string name;  // "Channel.name"
  BatchFunction batch;
};

// The named loaders of the table above.
std::vector<NamedLoader> DefaultLoaders();

class Loader : public std::enable_shared_from_this<Loader> {
 public:
  // A loader with the default named loaders and empty caches.
  static std::shared_ptr<Loader> New();
  // A loader with these named loaders instead (tests).
  static std::shared_ptr<Loader> WithLoaders(std::vector<NamedLoader> loaders);

  // ctx with this loader in it. The loader keeps no context of its own: the
  // model reads it makes take none.
  base::Context ToContext(const base::Context& ctx);

  // The channel, by the key name ("name") and its value.
  graphql::Deferred<channel::Channel> Channel(std::string_view key, const std::string& value) const;
  // The character, by the key name ("id" or "nick") and its value.
  graphql::Deferred<character::Character> Character(std::string_view key, const std::string& value) const;
  // One character per value, in their order; a value without a character
  // ("not found") gives an empty character (empty ID) at its place. Any other
  // error fails the whole list.
  graphql::Deferred<std::vector<character::Character>> Characters(std::string_view key,
                                                                  const std::vector<std::string>& values) const;

  // Forgets every record read so far, so the next look-up of any key reads
  // again. The mutations of one request run one after another, and a record
  // one of them changed must not be answered from before the change.
  void ClearCache() const;

  // The same look-ups without copying the records: every look-up of a key
  // shares the one record its batch read, for as long as anyone holds it.
  graphql::Deferred<std::shared_ptr<const channel::Channel>> SharedChannel(std::string_view key,
                                                                          const std::string& value) const;
  graphql::Deferred<std::vector<std::shared_ptr<const character::Character>>> SharedCharacters(
      std::string_view key, const std::vector<std::string>& values) const;

 private:
  // Slots and lists of look-ups hold a pointer each; the record is made once
  // per key of a batch.
  using Shared = std::shared_ptr<const Record>;
  using Batched = graphql::BatchLoader<std::string, Shared>;
  explicit Loader(std::vector<NamedLoader> loaders);

  // The loader named prefix + key (prefix added when key lacks it), or null.
  Batched* Find(std::string_view prefix, std::string_view key) const;
  template <class T>
  graphql::Deferred<std::shared_ptr<const T>> Load(std::string_view prefix, std::string_view key,
                                                   const std::string& value) const;

  std::map<std::string, std::shared_ptr<Batched>, std::less<>> loaders_;
};

// The request's loader; null when the context carries none.
std::shared_ptr<Loader> FromContext(const base::Context& ctx);

}  // namespace taldex::api::loader
