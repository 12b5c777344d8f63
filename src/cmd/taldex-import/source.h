// Reading a log file into numbered lines, with a bound on each line's length
// so that a file without line ends cannot fill the memory.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "base/result.h"
#include "irclog/encoding.h"

namespace taldex::import {

// Lines longer than this (without the line end) are not read: no IRC client
// writes one, as a message on the wire is at most 512 bytes (8191 with IRCv3
// tags). Such a line counts as one that cannot be read.
inline constexpr size_t kMaxLineBytes = 8192;

struct SourceLine {
  size_t number = 0;  // from 1
  std::string text{};  // without the line end; empty when too_long
  bool too_long = false;
  bool fallback = false;  // DecodeSource: not UTF-8, so read as Windows-1252
};

// Every line of in, split at line feeds (a carriage return before one stays
// in the text; the parsers drop it). A byte-order mark at the start is
// dropped. Fails when reading fails.
base::Result<std::vector<SourceLine>> ReadSource(std::istream& in, size_t max_line_bytes = kMaxLineBytes);

// Turns the text of every line into UTF-8 from the file's encoding; in a
// UTF-8 file, each line that is not UTF-8 is read as Windows-1252 and marked,
// so that it is neither lost nor taken silently. The limit on a line's length
// counts the file's bytes, before decoding.
void DecodeSource(std::vector<SourceLine>& lines, const irclog::Encoding& encoding);

}  // namespace taldex::import
