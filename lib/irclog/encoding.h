// The character encoding of a log file, for reading its lines into UTF-8.
//
// Clients write UTF-8 today; older mIRC and XChat logs are in Latin-1 or
// Windows-1252, and a bouncer's log in UTF-8 can hold the odd line that a
// client sent in Latin-1. Lines are split at line feeds before they are
// decoded, so only encodings that write ASCII as ASCII, and keep no state
// from one line to the next, can be read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace irclog {

class Encoding {
 public:
  // UTF-8, each line that is not valid UTF-8 read as Windows-1252 instead.
  static Encoding UTF8();
  // "utf-8" (or "utf8"), or any name that ICU knows for an encoding that
  // writes ASCII as ASCII: "latin1", "iso-8859-1", "cp1252", "windows-1252",
  // "iso-8859-15", "koi8-r" and the like, in any letter case. Fails with
  // `unknown encoding "NAME"`, or `the encoding "NAME" cannot be read line by
  // line` for UTF-16, EBCDIC and encodings that switch state.
  static base::Result<Encoding> Named(std::string_view name);

  // The name it was made from ("utf-8" for UTF8).
  const std::string& name() const { return name_; }
  bool is_utf8() const { return converter_ == nullptr; }

  struct Decoded {
    std::string text;       // UTF-8
    bool fallback = false;  // UTF-8 only: the line was not UTF-8 and was read as Windows-1252
  };
  // One line's bytes as UTF-8; bytes the encoding does not define become
  // U+FFFD. Not safe for concurrent use of one Encoding.
  Decoded Decode(std::string_view bytes) const;

  // The encoding of the fallback for UTF-8 files, as the messages name it.
  static constexpr std::string_view kFallbackName = "Windows-1252";

  struct Converter;  // ICU's, opaque

 private:
  Encoding(std::string name, std::shared_ptr<Converter> converter);

  std::string name_;
  std::shared_ptr<Converter> converter_;  // none for UTF-8
  std::shared_ptr<Converter> fallback_;   // UTF-8 only: Windows-1252
};

}  // namespace irclog
