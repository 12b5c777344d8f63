/*
 * Works out which posts the lines of a log file make, without sending anything. MakePlan settles
 * the format, then goes over the lines twice: the first pass parses them and feeds the calendar,
 * which gives its dates only after the last line; the second turns those dates into instants and
 * makes the posts. Events left out, the client's own lines and unreadable lines are counted or
 * listed in the Plan. Text bound for a post loses its control characters, while text meant for
 * display has them escaped.
 */
#include "cmd/taldex-import/plan.h"

#include <fmt/format.h>

#include <algorithm>

#include "irclog/calendar.h"
#include "irclog/detect.h"
#include "irclog/file_name.h"
#include "irclog/parse.h"
#include "irclog/text.h"

namespace taldex::import {
namespace {

// Counts characters of the source, not of the output: sixty escape bytes, each shown as \x1b, fill
// 240 columns.
constexpr size_t kExcerptCharacters = 60;

// source points into the lines given to MakePlan and owns nothing, so it holds only as long as
// they do.
struct ReadLine {
  size_t number;
  irclog::Line line;
  const SourceLine* source;
};

}  // namespace

// MakePlan takes an empty name as a line that cannot become a post.
std::string PostKind(irclog::LineKind kind) {
  if (kind == irclog::LineKind::kMessage) return "text";
  if (kind == irclog::LineKind::kAction) return "action";
  return irclog::EventName(kind);
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Without the cast, a signed char would make the bytes from 0x80 up negative, and they would
    // be dropped as controls. As it is, UTF-8 sequences pass whole.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\x0f') continue;
    out += c;
  }
  return out;
}

namespace {

// text with the C0 controls, DEL and the C1 controls escaped, cut after
// most_characters characters (whole UTF-8 sequences) with "…".
std::string Escaped(std::string_view text, size_t most_characters) {
  std::string out;
  out.reserve(text.size());
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continuation = (byte & 0xC0) == 0x80;
    // Tested before counting and only at the start of a character, so a text of exactly the limit
    // stays whole and no sequence is split: with a limit of 2, "aéb" gives "aé…".
    if (!continuation && characters == most_characters) return out + "…";
    if (!continuation) ++characters;
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xc2 && next >= 0x80 && next < 0xa0) {
      out += fmt::format("\\u{:04x}", next);
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace

std::string Printable(std::string_view text) { return Escaped(text, std::string_view::npos); }

std::string Excerpt(std::string_view text) { return Escaped(text, kExcerptCharacters); }

// Fails only when the format or the dates cannot be settled. A line that cannot be read goes into
// plan.unreadable, and the caller decides what that means.
base::Result<Plan> MakePlan(std::span<const SourceLine> lines, const PlanOptions& options) {
  Plan plan;
  plan.lines = lines.size();
  if (options.format) {
    plan.format = *options.format;
  } else {
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const SourceLine& line : lines) texts.push_back(line.text);
    auto detection = irclog::DetectFormat(texts);
    if (!detection) {
      return base::Fail(fmt::format("no line of the file reads as any of the formats {}", irclog::FormatNames()));
    }
    if (!irclog::IsClearMajority(*detection)) {
      return base::Fail(fmt::format("no format reads {}% of the file's lines (at best {} reads {} of {}); the "
                                    "formats known are {}: name one with --format",
                                    irclog::kClearMajorityPercent, irclog::FormatName(detection->format),
                                    detection->readable, detection->lines, irclog::FormatNames()));
    }
    plan.format = detection->format;
    plan.detected = true;
  }

  // Does nothing unless the skipped lines are wanted; the counts in plan are kept apart from it.
  const auto skip = [&](const SourceLine& source, SkipKind kind, std::string_view reason) {
    if (!options.keep_skipped) return;
    plan.skipped.push_back({.line = source.number,
                            .kind = kind,
                            .reason = std::string(reason),
                            .text = source.too_long ? std::string() : Printable(source.text)});
  };
  const irclog::FileNameFacts named = irclog::ReadFileName(options.file_name);
  irclog::Calendar calendar({.first_date = options.first_date, .file_date = named.date});
  std::vector<ReadLine> read;
  for (const SourceLine& source : lines) {
    if (source.too_long) {
      plan.unreadable.push_back({source.number, fmt::format("longer than {} bytes", kMaxLineBytes), ""});
      skip(source, SkipKind::kUnreadable, plan.unreadable.back().reason);
      continue;
    }
    auto line = irclog::ParseLine(plan.format, source.text);
    if (!line) {
      plan.unreadable.push_back({source.number, line.error().message(), Excerpt(source.text)});
      skip(source, SkipKind::kUnreadable, plan.unreadable.back().reason);
      continue;
    }
    // Blank lines leave before the calendar sees them and are not counted.
    if (line->kind == irclog::LineKind::kBlank) continue;
    if (auto added = calendar.Add(*line); !added) {
      return base::Fail(fmt::format("line {}: {}; give the date of the first line with --date YYYY-MM-DD",
                                    source.number, added.error().message()));
    }
    // Each line the calendar took is kept in the same order, so read[i] and (*times)[i] are the
    // same line. The move has to follow calendar.Add, which still needs the line.
    read.push_back({source.number, std::move(*line), &source});
  }
  auto times = calendar.Finish();
  if (!times) {
    if (times.error().Is(irclog::kNoDate)) {
      return base::Fail("the file states no date; give the date of its first line with --date YYYY-MM-DD");
    }
    return base::Fail(times.error());
  }
  plan.stated_date = calendar.first_stated_date();
  plan.channel = named.channel;

  // The instant of the line before, left out or not: it tells which pass of
  // an hour that the clocks repeat a line's time belongs to.
  std::optional<base::Time> previous;
  for (size_t i = 0; i < read.size(); ++i) {
    const irclog::Line& line = read[i].line;
    if (line.kind == irclog::LineKind::kChannel) {
      plan.channel = line.channel;  // what the lines say wins over the file's name
      continue;
    }
    const std::string kind = PostKind(line.kind);
    const bool event = irclog::IsEvent(line.kind);
    if (kind.empty() || !(*times)[i]) {
      if (line.kind == irclog::LineKind::kStatus) {
        ++plan.notes;
        skip(*read[i].source, SkipKind::kClientLine, "");
      }
      continue;
    }
    const irclog::LocalTime& local = *(*times)[i];
    // Set before the test for events, so that a left-out event still counts: in an hour the clocks
    // repeat, a join at 02:50 shows that a message at 02:10 belongs to the second pass.
    previous = options.zone.InstantAfter(local.date, local.time, previous);
    if (event && !options.events) {
      ++plan.events_left_out;
      skip(*read[i].source, SkipKind::kEvent, "");
      continue;
    }
    std::string text = WithoutControls(line.text);
    // Judged after the controls are gone: a text of \x02, a space and \x02 shrinks to the space
    // and makes no post.
    if (irclog::Trim(text).empty()) {
      plan.unreadable.push_back({read[i].number, "the text is nothing but control characters", Excerpt(line.text)});
      continue;
    }
    // previous already holds this line's own instant here.
    plan.posts.push_back({.line = read[i].number,
                          .post = {.time = *previous, .kind = kind, .nick = line.nick, .text = std::move(text)}});
  }
  std::stable_sort(plan.unreadable.begin(), plan.unreadable.end(),
                   [](const UnreadableLine& a, const UnreadableLine& b) { return a.line < b.line; });
  // Unreadable lines were found in both passes, the other skipped lines in the second.
  std::stable_sort(plan.skipped.begin(), plan.skipped.end(),
                   [](const SkippedLine& a, const SkippedLine& b) { return a.line < b.line; });
  return plan;
}

}  // namespace taldex::import
