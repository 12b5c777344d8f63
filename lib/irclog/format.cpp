/*
 * Maps log formats to their names and back. FormatNamed searches kAllFormats through FormatName,
 * so a new format must be in both to be found by name.
 */
#include "irclog/format.h"

#include <cctype>
#include <string>

namespace irclog {

std::string_view FormatName(Format format) {
  switch (format) {
    case Format::kIrssi:
      return "irssi";
    case Format::kWeeChat:
      return "weechat";
    case Format::kHexChat:
      return "hexchat";
    case Format::kMirc:
      return "mirc";
    case Format::kZnc:
      return "znc";
    case Format::kPlain:
      return "plain";
  }
  // Reached only for a value that matches no enumerator.
  return "plain";
}

std::optional<Format> FormatNamed(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "xchat") return Format::kHexChat;
  for (Format format : kAllFormats) {
    if (lower == FormatName(format)) return format;
  }
  return std::nullopt;
}

// Written out by hand, so it has to be kept in step with FormatName.
std::string_view FormatNames() { return "irssi, weechat, hexchat, mirc, znc, plain"; }

}  // namespace irclog
