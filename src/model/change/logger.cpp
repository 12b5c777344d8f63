/*
 * Follows a timeline by counting IDs upward and turns each change into one escaped text line.
 * RunLogger blocks inside Timeline::Get until the next ID is available and hands each line to the
 * sink on its own thread; the formatting functions below it keep no state.
 */
#include "model/change/logger.h"

#include <fmt/format.h>

#include <ctime>
#include <thread>

#include "base/log.h"

namespace taldex::change {

void StartLogger() {
  std::thread([] {
    RunLogger(PackageTimeline(), base::Context(), [](std::string_view line) { base::LogLine(line); });
  }).detach();
}

void RunLogger(Timeline& timeline, const base::Context& ctx, const LineSink& write) {
  for (int64_t id = 1;; ++id) {
    auto change = timeline.Get(ctx, id);
    if (change) {
      write(FormatChangeLine(*change));
      continue;
    }
    if (change.error().Is(ErrExpired)) continue;
    write("Timeline: " + change.error().message());
    return;
  }
}

// The printed id is ObjectID, the changed object's identifier, not the change's own numeric ID.
std::string FormatChangeLine(const Change& change) {
  return fmt::format("Change: time={} model={} op={} id={} author={}", FormatLogTime(change.Time),
                     EscapeLogValue(change.Model), EscapeLogValue(change.Op), EscapeLogValue(change.ObjectID),
                     EscapeLogValue(change.Author));
}

std::string FormatLogTime(const base::Time& time) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = static_cast<std::time_t>(time.seconds);
  std::tm local{};
  // localtime_r fills the caller's buffer, so threads do not share a result as they could with
  // localtime. It returns null when the year does not fit.
  if (localtime_r(&seconds, &local) == nullptr) return "[invalid time]";
  const char* zone = local.tm_zone != nullptr && *local.tm_zone != '\0' ? local.tm_zone : "UTC";
  return fmt::format("[{} {} {:02} {:02}:{:02} {}]", kWeekdays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday,
                     local.tm_hour, local.tm_min, zone);
}

std::string EscapeLogValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // Unsigned, so bytes from 0x80 up do not turn negative and pass the < 0x20 test; UTF-8 text is
  // copied unchanged. Byte 0x1b becomes \x1b.
  for (unsigned char c : value) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      // Doubling the backslash keeps a typed backslash and n distinct from an escaped line feed.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\x{:02x}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace taldex::change
