/*
 * Turns the JSON answer for one log into an ExportedLog, using small helpers that look up a key
 * and check its type. ReadExportedLog takes the strings, the date, the open flag, the characters
 * and the posts in that order and stops at the first required value that is absent or of the wrong
 * type, so a caller gets a complete log or an error. FormatJson works on the raw answer instead,
 * and NickColour reduces a nick's bytes to a palette index.
 */
#include <fmt/format.h>

#include <boost/json/serialize.hpp>

#include "cmd/taldex-export/formats.h"

namespace taldex::exporter {
namespace {

base::Result<std::string> StringAt(const boost::json::object& object, std::string_view key) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr || !value->is_string()) return base::Fail(fmt::format("the server sent no {}", key));
  return std::string(value->get_string());
}

base::Result<base::Time> TimeAt(const boost::json::object& object, std::string_view key) {
  auto text = StringAt(object, key);
  if (!text) return base::Fail(text.error());
  auto time = base::ParseRFC3339(*text);
  if (!time) return base::Fail(fmt::format("the server sent a {} that is no time: {}", key, time.error().message()));
  return time;
}

// Null both for an absent key and for a value that is no array; the caller decides whether that is
// an error.
const boost::json::array* ArrayAt(const boost::json::object& object, std::string_view key) {
  const boost::json::value* value = object.if_contains(key);
  return value == nullptr ? nullptr : value->if_array();
}

}  // namespace

base::Result<ExportedLog> ReadExportedLog(const boost::json::value& value) {
  const boost::json::object* log = value.if_object();
  if (log == nullptr) return base::Fail("the server sent no log");
  ExportedLog out;
  // Pairs each key with the member it fills, so one loop checks them all. An empty string passes,
  // but a JSON null does not: a null title fails with "the server sent no title".
  for (auto [key, field] : {std::pair{"id", &out.id}, std::pair{"shortId", &out.short_id},
                            std::pair{"channelName", &out.channel}, std::pair{"title", &out.title},
                            std::pair{"event", &out.event}, std::pair{"description", &out.description}}) {
    auto text = StringAt(*log, key);
    if (!text) return base::Fail(text.error());
    *field = std::move(*text);
  }
  auto date = TimeAt(*log, "date");
  if (!date) return base::Fail(date.error());
  out.date = *date;
  // Optional: when absent or not a boolean, open keeps its default of false.
  if (const boost::json::value* open = log->if_contains("open"); open != nullptr && open->is_bool()) {
    out.open = open->get_bool();
  }
  // The list may be absent, and an entry that is no object is skipped, but an object lacking
  // either string fails the whole read.
  if (const boost::json::array* characters = ArrayAt(*log, "characters")) {
    for (const boost::json::value& entry : *characters) {
      const boost::json::object* character = entry.if_object();
      if (character == nullptr) continue;
      auto id = StringAt(*character, "id");
      auto name = StringAt(*character, "name");
      if (!id || !name) return base::Fail("the server sent a character without its id or name");
      out.characters.push_back({std::move(*id), std::move(*name)});
    }
  }
  // Unlike the characters, posts are required, though the array may be empty.
  const boost::json::array* posts = ArrayAt(*log, "posts");
  if (posts == nullptr) return base::Fail("the server sent no posts");
  out.posts.reserve(posts->size());
  for (const boost::json::value& entry : *posts) {
    const boost::json::object* post = entry.if_object();
    if (post == nullptr) return base::Fail("the server sent a post that is no object");
    auto time = TimeAt(*post, "time");
    if (!time) return base::Fail(time.error());
    auto kind = StringAt(*post, "kind");
    auto nick = StringAt(*post, "nick");
    auto text = StringAt(*post, "text");
    if (!kind || !nick || !text) return base::Fail("the server sent a post without its kind, nick or text");
    out.posts.push_back({*time, std::move(*kind), std::move(*nick), std::move(*text)});
  }
  return out;
}

std::string FormatJson(const boost::json::value& log) { return boost::json::serialize(log) + "\n"; }

// FNV-1a, then MurmurHash3's finaliser to spread FNV's weak low bits over the
// palette: small, and the same on every machine, so a nick keeps its colour.
size_t NickColour(std::string_view nick) {
  uint32_t hash = 2166136261u;
  for (char c : nick) {
    // Without the cast, a byte of 0x80 or more would sign-extend where char is signed, and a
    // non-ASCII nick would get a different colour there than where char is unsigned.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash % kNickColours;
}

}  // namespace taldex::exporter
