// From the lines of a log file to the posts an import adds: the format, each
// line read, dated and placed in the time zone, and what was left out.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "client/archive.h"
#include "cmd/taldex-import/source.h"
#include "irclog/format.h"
#include "irclog/line.h"
#include "irclog/zone.h"

namespace taldex::import {

struct PlanOptions {
  std::optional<irclog::Format> format{};      // none: tell it from the lines
  std::optional<irclog::Date> first_date{};    // --date
  irclog::Zone zone = irclog::Zone::Local();  // --tz, else the machine's zone
  bool events = false;                       // --events: joins, parts and the like become posts
  std::string file_name{};                     // for what the name states; empty for standard input
  bool keep_skipped = false;                   // --show-skipped: keep every line left out, with its text
};

struct PlannedPost {
  size_t line = 0;  // the line of the file it comes from
  client::NewPost post{};
};

struct UnreadableLine {
  size_t line = 0;
  std::string reason{};   // e.g. "no time stamp at the start"
  std::string excerpt{};  // the line's start, control characters escaped
};

// Why a line of the file gave no post.
enum class SkipKind {
  kEvent,       // a join, part, ... left out without --events
  kClientLine,  // a line of the client's own (log opened, nick lists, notes)
  kUnreadable,  // a line the format cannot read (skipped with --lenient)
};

struct SkippedLine {
  size_t line = 0;
  SkipKind kind = SkipKind::kEvent;
  std::string reason{};  // kUnreadable: why the line cannot be read
  std::string text{};    // the whole line, control characters escaped
};

struct Plan {
  irclog::Format format = irclog::Format::kPlain;
  bool detected = false;  // the format was told from the lines
  std::string channel{};  // the channel the file states (a line, else its name); empty when none
  std::vector<PlannedPost> posts{};
  std::vector<UnreadableLine> unreadable{};
  size_t lines = 0;                    // lines in the file
  size_t events_left_out = 0;          // joins, parts, quits, nick and mode changes, topics, kicks, notices
  size_t notes = 0;                    // the client's own lines (log opened, nick lists, ...)
  std::optional<irclog::Date> stated_date{};  // the first date the lines state
  std::vector<SkippedLine> skipped{};  // with keep_skipped: the lines counted above, in the file's order
};

// Fails when no format reads any line ("no line of the file reads as any of
// the formats irssi, ..."), when none reads a clear majority of them ("no
// format reads 90% of the file's lines (at best znc reads 9 of 19); ..."), when a line's date cannot be told ("line 7: the
// time stamp names no year ...; give the first line's date with --date"), or
// when the file states no date at all and none is given.
base::Result<Plan> MakePlan(std::span<const SourceLine> lines, const PlanOptions& options);

// The post kind of a line: "text", "action", an event's name; empty for lines
// that are no posts.
std::string PostKind(irclog::LineKind kind);

// text without the C0 control characters (U+0000 to U+001F) that a post
// cannot mean: all but the tab, a blank to the character derivation, and
// U+000F, the formatting reset that it cuts from the end of nicks. The texts
// of planned posts are stored so; a line whose text is nothing else then is
// a line that cannot be read.
std::string WithoutControls(std::string_view text);

// text as a terminal shows it safely: the C0 controls, DEL and the C1
// controls (U+0080 to U+009F) written as \xNN and \u00NN.
std::string Printable(std::string_view text);

// text cut to its first 60 characters (whole UTF-8 sequences), escaped as
// Printable does, for showing a line in a message.
std::string Excerpt(std::string_view text);

}  // namespace taldex::import
