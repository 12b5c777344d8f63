// Telling a log file's format from its lines.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "irclog/format.h"

namespace irclog {

struct Detection {
  Format format = Format::kPlain;
  size_t readable = 0;  // non-blank lines the format reads
  size_t lines = 0;     // non-blank lines
};

// The format that reads the most of lines. On a tie, the format that finds
// more lines of its own kind in them (events, dates, the client's notes)
// wins, then the first of irssi, WeeChat, HexChat, plain, ZNC and mIRC, so
// that a file of only spoken lines and actions in brackets counts as plain.
// None when no format reads a single non-blank line.
std::optional<Detection> DetectFormat(std::span<const std::string> lines);

// The share of the non-blank lines that the best format must read for it to
// be taken: below it the file is more likely another client's, whose spoken
// lines a near format reads while it cannot read the rest (a Quassel export
// read as ZNC's), and the user names the format with --format instead.
inline constexpr size_t kClearMajorityPercent = 90;

// Whether the detected format reads at least kClearMajorityPercent of the lines.
bool IsClearMajority(const Detection& detection);

}  // namespace irclog
