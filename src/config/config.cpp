/*
 * Turns a JSON file into a Config and keeps one process-wide record of it. Load reads the whole
 * text, parses its first value and hands each known section to a Decoder, which finds the member
 * for a key in that section's field table. Decoding writes straight into the record, so a failed
 * Load can leave it half changed; LoadAny clears it before trying the next path. Global loads on
 * first use, under a mutex, and hands out copies.
 */
#include "config/config.h"

#include <boost/json/stream_parser.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <variant>

#include "base/log.h"

namespace taldex::config {

namespace {

namespace json = boost::json;

// ASCII letters compared without regard to case.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the locale, so "accesskey" matches "accessKey" while bytes
    // outside ASCII must be equal.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const char* JsonKind(const json::value& value) {
  switch (value.kind()) {
    case json::kind::string: return "string";
    case json::kind::bool_: return "boolean";
    case json::kind::array: return "array";
    case json::kind::object: return "object";
    case json::kind::null: return "null";
    default: return "number";
  }
}

// Ties a JSON key to the member it fills. The variant's alternative also fixes which JSON type
// DecodeField accepts, so a new setting in a section needs both a struct member and a row in the
// table.
template <class Section>
struct Field {
  const char* key;
  std::variant<std::string Section::*, int64_t Section::*, bool Section::*> member;
};

const Field<SpaceConfig> kSpaceFields[] = {
    {"host", &SpaceConfig::Host},     {"accessKey", &SpaceConfig::AccessKey}, {"secretKey", &SpaceConfig::SecretKey},
    {"bucket", &SpaceConfig::Bucket}, {"maxSize", &SpaceConfig::MaxSize},     {"root", &SpaceConfig::Root},
    {"caBundle", &SpaceConfig::CaBundle}, {"region", &SpaceConfig::Region},
};
const Field<DatabaseConfig> kDatabaseFields[] = {
    {"host", &DatabaseConfig::Host},         {"port", &DatabaseConfig::Port},
    {"db", &DatabaseConfig::Db},             {"username", &DatabaseConfig::Username},
    {"password", &DatabaseConfig::Password}, {"mechanism", &DatabaseConfig::Mechanism},
};
const Field<WikiConfig> kWikiFields[] = {
    {"url", &WikiConfig::URL},
};
const Field<LogConfig> kLogFields[] = {
    {"access", &LogConfig::Access},
};

// Decodes like the usual JSON decoding: a type error is remembered (the first
// one is returned) and decoding goes on with the other keys; null leaves a
// field as it is.
class Decoder {
 public:
  template <class Section, size_t N>
  void DecodeSection(const json::value& value, const char* name, Section& section, const Field<Section> (&fields)[N]) {
    if (value.is_null()) return;
    if (!value.is_object()) return TypeError(value, name, "an object");
    for (const auto& [key, item] : value.get_object()) {
      for (const auto& field : fields) {
        // The outer loop follows the file's keys, so an unknown key matches no row, and of
        // duplicate keys the later one wins: "port": 1 followed by "Port": 2 gives 2.
        if (SameKey(key, field.key)) DecodeField(item, name, field, section);
      }
    }
  }

  std::optional<base::Error> first_error;

 private:
  template <class Section>
  void DecodeField(const json::value& item, const char* section_name, const Field<Section>& field, Section& section) {
    if (item.is_null()) return;
    const std::string path = std::string(section_name) + "." + field.key;
    if (auto text = std::get_if<std::string Section::*>(&field.member)) {
      if (!item.is_string()) return TypeError(item, path, "a string");
      section.**text = std::string(item.get_string());
    } else if (auto flag = std::get_if<bool Section::*>(&field.member)) {
      if (!item.is_bool()) return TypeError(item, path, "a boolean");
      section.**flag = item.get_bool();
    } else {
      auto number = std::get<int64_t Section::*>(field.member);
      // Only a number parsed as int64 passes: 5000 does, while 5000.0 and 5e3 are parsed as double
      // and 9223372036854775808 as uint64.
      if (!item.is_int64()) return TypeError(item, path, "a 64-bit integer");
      section.*number = item.get_int64();
    }
  }

  void TypeError(const json::value& value, const std::string& path, const char* wanted) {
    if (!first_error) {
      first_error = base::Error("json: cannot read " + std::string(JsonKind(value)) + " into " + path + ", " + wanted);
    }
  }
};

base::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return base::Fail("open " + path + ": " + std::strerror(errno));
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return base::Fail("read " + path + ": " + std::strerror(errno));
  return contents.str();
}

// The first JSON value of text; whatever follows it is not looked at.
base::Result<json::value> ParseFirstValue(const std::string& text) {
  json::stream_parser parser;
  boost::system::error_code ec;
  // write_some stops after the first complete value, where write would report further characters
  // as an error.
  parser.write_some(text.data(), text.size(), ec);
  // A bare number such as 12 could go on with more digits, so the parser is not done until finish
  // says that the text is over. For an empty or truncated text, finish sets ec instead.
  if (!ec && !parser.done()) parser.finish(ec);
  if (ec) return base::Fail("json: " + ec.message());
  return parser.release();
}

// Guards the two globals below. Global holds it through the whole load, so concurrent first
// callers wait and then copy the same record.
std::mutex global_mutex;
std::optional<Config> global_instance;
std::optional<std::vector<std::string>> global_paths_for_testing;

}  // namespace

base::Status Config::Load(const std::string& path) {
  auto text = ReadFile(path);
  if (!text) return std::unexpected(text.error());
  auto value = ParseFirstValue(*text);
  if (!value) return std::unexpected(value.error());
  // A top-level null succeeds and changes nothing, as null does for a section or a field.
  if (value->is_null()) return base::Ok();
  if (!value->is_object()) return base::Fail("json: cannot read " + std::string(JsonKind(*value)) + " into the configuration, an object");
  Decoder decoder;
  for (const auto& [key, section] : value->get_object()) {
    if (SameKey(key, "space")) decoder.DecodeSection(section, "space", Space, kSpaceFields);
    if (SameKey(key, "database")) decoder.DecodeSection(section, "database", Database, kDatabaseFields);
    if (SameKey(key, "wiki")) decoder.DecodeSection(section, "wiki", Wiki, kWikiFields);
    if (SameKey(key, "log")) decoder.DecodeSection(section, "log", Log, kLogFields);
  }
  if (decoder.first_error) return std::unexpected(*decoder.first_error);
  return base::Ok();
}

base::Status Config::LoadAny(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // Load writes on top of what the record holds. If one file set the database host and then
    // failed on its port, that host would show through a second file without the key, hence the
    // reset between paths.
    if (Load(path)) return base::Ok();
    *this = Config();  // nothing of a failed file survives
  }
  return base::Fail(kLoadFailed);
}

const std::vector<std::string>& DefaultPaths() {
  static const std::vector<std::string> paths = {"/etc/orvane/taldex.json", "./config.json"};
  return paths;
}

Config Global() {
  std::lock_guard lock(global_mutex);
  if (!global_instance) {
    Config loaded;
    auto status = loaded.LoadAny(global_paths_for_testing ? *global_paths_for_testing : DefaultPaths());
    if (!status) base::Fatal(status.error().message());
    global_instance = std::move(loaded);
  }
  return *global_instance;
}

void SetGlobalPathsForTesting(std::vector<std::string> paths) {
  std::lock_guard lock(global_mutex);
  global_paths_for_testing = std::move(paths);
}

}  // namespace taldex::config
