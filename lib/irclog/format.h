// The log file formats that irclog reads.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace irclog {

enum class Format {
  kIrssi,    // "20:05 <@Alice> text", "20:05  * Alice waves", "--- Day changed Mon Mar 05 2018"
  kWeeChat,  // "2018-03-04 20:05:12<TAB>@Alice<TAB>text" (the logger plug-in's default)
  kHexChat,  // "Mar 04 20:05:12 <Alice><TAB>text", "**** BEGIN LOGGING AT ..." (also XChat)
  kMirc,     // "[20:05] <Alice> text", "Session Start: ...", "* Alice (~a@host) has joined #tavern"
  kZnc,      // "[20:05:12] <Alice> text", "[20:05:12] *** Joins: Alice (~a@host)" (the log module)
  kPlain,    // "[20:05] <Alice> text" or "[20:05:12] * Alice waves" and nothing else
};

inline constexpr std::array<Format, 6> kAllFormats = {Format::kIrssi, Format::kWeeChat, Format::kHexChat,
                                                      Format::kMirc,  Format::kZnc,     Format::kPlain};

// "irssi", "weechat", "hexchat", "mirc", "znc", "plain".
std::string_view FormatName(Format format);
// The format of a name as FormatName gives it, any letter case; "xchat" is
// HexChat's.
std::optional<Format> FormatNamed(std::string_view name);
// "irssi, weechat, hexchat, mirc, znc, plain".
std::string_view FormatNames();

}  // namespace irclog
