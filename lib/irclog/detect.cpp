/*
 * Scores each format by running its parser over all the lines, and keeps the counts of the best
 * one so that IsClearMajority can judge afterwards whether it read enough.
 */
#include "irclog/detect.h"

#include <array>

#include "irclog/parse.h"
#include "irclog/text.h"

namespace irclog {

std::optional<Detection> DetectFormat(std::span<const std::string> lines) {
  static constexpr std::array<Format, 6> kPreference = {Format::kIrssi, Format::kWeeChat, Format::kHexChat,
                                                        Format::kPlain, Format::kZnc,     Format::kMirc};
  std::optional<Detection> best;
  size_t best_own = 0;
  for (Format format : kPreference) {
    Detection detection{.format = format};
    size_t own = 0;
    for (const std::string& text : lines) {
      auto line = ParseLine(format, text);
      if (line && line->kind == LineKind::kBlank) continue;
      ++detection.lines;
      if (!line) continue;
      ++detection.readable;
      if (line->kind != LineKind::kMessage && line->kind != LineKind::kAction) ++own;
    }
    if (detection.readable == 0) continue;
    // Both comparisons are strict, so a full tie keeps the earlier entry of kPreference;
    // reordering that array changes results.
    if (!best || detection.readable > best->readable || (detection.readable == best->readable && own > best_own)) {
      best = detection;
      best_own = own;
    }
  }
  return best;
}

bool IsClearMajority(const Detection& detection) {
  // Multiplying avoids fractions: 9 of 10 gives 900 >= 900 and passes, 89 of 100 gives 8900 < 9000
  // and fails.
  return detection.readable * 100 >= detection.lines * kClearMajorityPercent;
}

}  // namespace irclog
