// Printing a log as text, as an HTML page, or as JSON.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "irclog/zone.h"

namespace taldex::exporter {

struct ExportedCharacter {
  std::string id{};
  std::string name{};
};

struct ExportedPost {
  base::Time time{};
  std::string kind{};
  std::string nick{};
  std::string text{};
};

// The fields of the log query that the text and HTML forms show.
struct ExportedLog {
  std::string id{};
  std::string short_id{};
  base::Time date{};
  std::string channel{};
  std::string title{};
  std::string event{};
  std::string description{};
  bool open = false;
  std::vector<ExportedCharacter> characters{};
  std::vector<ExportedPost> posts{};
};

// The log of the log query's answer; fails with "the server sent ..." for an
// answer that lacks a field or holds a time that does not parse.
base::Result<ExportedLog> ReadExportedLog(const boost::json::value& log);

// irssi-like lines, each ending with a line feed: "--- Log opened" with the
// log's date, "HH:MM <nick> text" for spoken lines, "HH:MM  * nick text" for
// actions, "HH:MM -!- nick text" for channel events, "HH:MM -nick- text" for
// notices, "HH:MM -!- [kind] nick: text" for every other kind, and
// "--- Day changed" where the date changes. Times and dates in zone; control
// characters of texts written as \xNN, so each post stays on its line.
std::string FormatText(const ExportedLog& log, const irclog::Zone& zone);

// One HTML page that needs nothing else: styles inline, no scripts, no
// outside resources. Every stored text is escaped.
std::string FormatHtml(const ExportedLog& log, const irclog::Zone& zone);

// The log query's answer for the log, as JSON, and a line feed.
std::string FormatJson(const boost::json::value& log);

// The colour class of a nick (0 to kNickColours - 1): the same nick has the
// same colour on every page.
inline constexpr size_t kNickColours = 12;
size_t NickColour(std::string_view nick);

}  // namespace taldex::exporter
