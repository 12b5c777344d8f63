#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "model/log/log.h"

namespace taldex::log {
namespace {

// The name without its first character. A character is a whole UTF-8
// sequence, so a channel named with a non-ASCII first letter still yields a
// valid string (for ASCII names this is the name without its first byte).
std::string_view WithoutFirstCharacter(std::string_view name) {
  if (name.empty()) return name;
  int32_t offset = 0;
  U8_FWD_1(reinterpret_cast<const uint8_t*>(name.data()), offset, static_cast<int32_t>(name.size()));
  return name.substr(static_cast<size_t>(offset));
}

}  // namespace

std::string MakeLogID(const base::Time& date, std::string_view channel) {
  const base::CivilTime utc = base::ToCivil(base::ToUTC(date));
  const int milliseconds = date.nanos / 1'000'000;
  return fmt::format("{:04d}-{:02d}-{:02d}_{:02d}{:02d}{:02d}{:03d}_{}", utc.year, utc.month, utc.day, utc.hour,
                     utc.minute, utc.second, milliseconds, WithoutFirstCharacter(channel));
}

}  // namespace taldex::log
