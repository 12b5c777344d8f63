// Index descriptions for Collection::CreateIndex.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mongo {

// One key of an index: a field and its direction (1 ascending, -1 descending).
struct IndexKey {
  IndexKey(std::string f, int dir = 1) : field(std::move(f)), direction(dir) {}  // NOLINT: {"name"} reads well
  IndexKey(const char* f, int dir = 1) : field(f), direction(dir) {}             // NOLINT
  std::string field;
  int direction = 1;
};

// An index: its keys in order and its options, set with chained calls.
//
//   mongo::Index({"channel", "open"})                 // compound, ascending
//   mongo::Index({"nicks"}).Unique().DropDups()
//   mongo::Index({"title", "text"}).Text()            // one text index
//   mongo::Index({"date"}).ExpireAfterSeconds(1209600)
//   mongo::Index({{"position", -1}})                  // descending
struct Index {
  Index(std::initializer_list<IndexKey> k) : keys(k) {}  // NOLINT: {"name"} converts
  explicit Index(std::vector<IndexKey> k) : keys(std::move(k)) {}

  Index& Named(std::string value) { name = std::move(value); return *this; }
  Index& Unique(bool on = true) { unique = on; return *this; }
  Index& DropDups(bool on = true) { drop_dups = on; return *this; }
  Index& Sparse(bool on = true) { sparse = on; return *this; }
  Index& Text(bool on = true) { text = on; return *this; }
  Index& Weight(std::string field, int32_t weight) { weights.emplace_back(std::move(field), weight); return *this; }
  Index& DefaultLanguage(std::string language) { default_language = std::move(language); return *this; }
  Index& ExpireAfterSeconds(int32_t seconds) { expire_after_seconds = seconds; return *this; }

  // The name the index gets: name, or the server's default name.
  std::string EffectiveName() const;

  std::vector<IndexKey> keys;
  // Empty: the server's default name, each field joined with its direction by
  // underscores ("channel_1_open_1"; "title_text_text_text" for a text index).
  std::string name;
  bool unique = false;
  // Asks the server to drop documents that break a unique index (old servers
  // honour it; newer ones ignore it).
  bool drop_dups = false;
  bool sparse = false;
  // A text index over all keys (their directions are ignored). Without weights
  // every field weighs the same; an empty language is the server's default.
  bool text = false;
  std::vector<std::pair<std::string, int32_t>> weights;
  std::string default_language;
  // Documents expire this many seconds after the time in the (single) key.
  std::optional<int32_t> expire_after_seconds;
};

}  // namespace mongo
