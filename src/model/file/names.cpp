// The pure rules of uploads: the MIME allow-table, default names, file IDs.
#include <fmt/format.h>

#include <map>

#include "base/random.h"
#include "model/file/file.h"

namespace taldex::file {
namespace {

// Types that are listed but refused stay listed, so the table says plainly
// that they were considered.
const std::map<std::string, bool, std::less<>>& AllowTable() {
  static const auto* table = new std::map<std::string, bool, std::less<>>{
      {"", false},
      {"image/jpeg", true},
      {"image/png", true},
      {"image/gif", true},
      {"text/plain", true},
      {"application/json", true},
      {"application/pdf", false},
      {"binary/octet-stream", false},
      {"video/mp4", false},
      {"audio/mp3", false},
  };
  return *table;
}

}  // namespace

base::Status CheckType(const std::string& mime_type) {
  auto entry = AllowTable().find(mime_type);
  if (entry != AllowTable().end() && entry->second) return base::Ok();
  return base::Fail(base::Error(kTypeNotAllowed, std::string(kTypeNotAllowed.text) + mime_type));
}

std::string DefaultName(const base::Time& now) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const base::CivilTime t = base::ToCivil(base::ToUTC(now));
  return fmt::format("Unnamed file ({} {:02} {:04} {:02}:{:02}:{:02} UTC)", kMonths[t.month - 1], t.day, t.year, t.hour,
                     t.minute, t.second);
}

base::Result<std::string> makeFileID(const base::Time& now) {
  constexpr size_t kLength = 32;
  const int64_t nanos = base::ToUnixNanos(now);
  std::string id = "F";
  if (nanos < 0) id += "-";  // a clock before 1970 still gives a well-formed ID
  id += base::Base36(nanos < 0 ? 0 - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos));
  if (id.size() >= kLength) return id.substr(0, kLength);
  auto random = base::RandomBase36(kLength - id.size());
  if (!random) return base::Fail(random.error());
  return id + *random;
}

}  // namespace taldex::file
