/*
 * Parses a multipart/form-data body that arrives in pieces of any size and reports its parts
 * through callbacks. MultipartBoundary takes the boundary from the Content-Type, and the parser is
 * built with it. Feed appends bytes to buffer_ and runs Step until it makes no more progress; the
 * states go from preamble to boundary tail, then headers, body and boundary tail again for each
 * part, until a closing delimiter leads to the epilogue. Steps consume input by advancing used_.
 * Errors pass through Stop and stick, and Finish must follow the last Feed to catch a body that
 * ended early.
 */
#include "http/multipart.h"

#include <string.h>

#include <utility>

#include "http/multipart_fields.h"

namespace http {
namespace {

using detail::EqualsASCIIFold;

constexpr std::string_view kCRLF = "\r\n";

// RFC 2046 bcharsnospace, plus the space that may stand inside a boundary.
bool IsBoundaryChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

bool ValidBoundary(std::string_view boundary) {
  // RFC 2046 allows 1 to 70 characters and no space at the end.
  if (boundary.empty() || boundary.size() > 70 || boundary.back() == ' ') return false;
  for (char c : boundary)
    if (!IsBoundaryChar(c)) return false;
  return true;
}

base::Error Malformed(std::string_view what) {
  return base::Error(kMalformedMultipart, std::string(kMalformedMultipart.text) + ": " + std::string(what));
}

// A header line holds visible bytes, spaces and tabs only (bytes above 0x7f
// pass: names may be UTF-8).
bool ValidHeaderLine(std::string_view line) {
  // Taking each byte as unsigned keeps UTF-8 bytes from looking negative and failing as controls.
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ValidName(std::string_view name) {
  // The length 3 is given because the set starts with a NUL; read as a C string it would be empty
  // and match nothing.
  return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos && detail::IsUTF8(name);
}

size_t Find(std::string_view haystack, std::string_view needle) {
  const void* at = memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - haystack.data()) : std::string_view::npos;
}

}  // namespace

base::Result<std::string> MultipartBoundary(std::string_view content_type) {
  // The type is compared before the parameters are parsed, so another media type gives
  // kNotMultipart even when its parameters are broken, and kBadBoundary is left for
  // multipart/form-data.
  if (!EqualsASCIIFold(TrimSpaces(content_type.substr(0, content_type.find(';'))), "multipart/form-data"))
    return base::Fail(kNotMultipart);
  auto parsed = detail::ParseParameterized(content_type);
  if (!parsed) return base::Fail(kBadBoundary);
  auto boundary = parsed->params.find("boundary");
  if (boundary == parsed->params.end() || !ValidBoundary(boundary->second)) return base::Fail(kBadBoundary);
  return boundary->second;
}

// delimiter_ includes the CRLF before the dashes, so that line break counts as part of the
// delimiter and is not handed out as part data.
MultipartParser::MultipartParser(std::string boundary, Callbacks callbacks, MultipartLimits limits)
    : delimiter_("\r\n--" + boundary),
      callbacks_(std::move(callbacks)),
      limits_(limits),
      buffer_(kCRLF) {
  // The CRLF put in front lets a body that opens with its first delimiter
  // (no preamble at all) match like any other.
}

// Clearing buffer_ ends every view taken from Pending(), so a step must return right after calling
// this. The error is kept so that later Feed and Finish calls report the same one.
base::Status MultipartParser::Stop(base::Error error) {
  state_ = State::kFailed;
  error_ = error;
  buffer_.clear();
  used_ = 0;
  return base::Fail(std::move(error));
}

base::Status MultipartParser::Feed(std::string_view bytes) {
  if (error_) return base::Fail(*error_);
  // Bytes after the closing delimiter are dropped without being stored or counted in fed_.
  if (state_ == State::kEpilogue) return base::Ok();
  buffer_.append(bytes);
  fed_ += bytes.size();
  // Steps move used_ and leave buffer_ in place, so the views they hold stay valid and the
  // remaining bytes are shifted once per Feed, not once per step.
  for (;;) {
    bool progressed = false;
    if (auto stepped = Step(progressed); !stepped) return stepped;
    if (!progressed || state_ == State::kEpilogue) break;
  }
  if (state_ == State::kEpilogue) {
    buffer_.clear();
  } else {
    // What stays is an unfinished tail, such as half a header line or the possible start of a
    // delimiter, which the next Feed completes.
    buffer_.erase(0, used_);
  }
  used_ = 0;
  return base::Ok();
}

base::Status MultipartParser::Finish() {
  if (error_) return base::Fail(*error_);
  if (state_ == State::kEpilogue) return base::Ok();
  // In the preamble no delimiter was ever found; in the other states one was, but not the closing
  // one.
  return Stop(state_ == State::kPreamble ? base::Error(kBoundaryNotFound) : base::Error(kUnclosedPart));
}

base::Status MultipartParser::Step(bool& progressed) {
  switch (state_) {
    case State::kPreamble: return StepPreamble(progressed);
    case State::kBoundaryTail: return StepBoundaryTail(progressed);
    case State::kHeaders: return StepHeaders(progressed);
    case State::kBody: return StepBody(progressed);
    case State::kEpilogue:
    case State::kFailed: return base::Ok();
  }
  return base::Ok();
}

base::Status MultipartParser::StepPreamble(bool& progressed) {
  const std::string_view pending = Pending();
  const size_t at = Find(pending, delimiter_);
  if (at != std::string_view::npos) {
    // The extra 2 pays for the CRLF the constructor put in: for "abc" before the first delimiter,
    // at is 5 and the preamble counts as 3 bytes.
    if (preamble_seen_ + at > limits_.max_preamble + kCRLF.size()) return Stop(kBoundaryNotFound);
    used_ += at + delimiter_.size();
    padding_seen_ = 0;
    state_ = State::kBoundaryTail;
    progressed = true;
    return base::Ok();
  }
  // Keep what may be the start of a delimiter cut by the end of this piece.
  const size_t drop = pending.size() - std::min(pending.size(), delimiter_.size() - 1);
  // With the boundary "b" the delimiter has 5 bytes, so 4 are kept: of 10 pending bytes 6 are
  // dropped, of 3 none.
  used_ += drop;
  preamble_seen_ += drop;
  if (preamble_seen_ > limits_.max_preamble + kCRLF.size()) return Stop(kBoundaryNotFound);
  return base::Ok();
}

base::Status MultipartParser::StepBoundaryTail(bool& progressed) {
  const std::string_view pending = Pending();
  if (pending.empty()) return base::Ok();
  const char first = pending[0];
  // The closing "--" must follow the boundary directly; after padding a '-' falls through to the
  // error below. A single '-' at the end of the input waits for the next piece.
  if (first == '-' && padding_seen_ == 0) {
    if (pending.size() < 2) return base::Ok();
    if (pending[1] != '-') return Stop(Malformed("boundary followed by unexpected bytes"));
    used_ += 2;
    state_ = State::kEpilogue;
    progressed = true;
    return base::Ok();
  }
  if (first == ' ' || first == '\t') {
    // One padding byte is taken per step, and the count lives in a member so that the bound holds
    // across pieces.
    if (++padding_seen_ > limits_.max_padding) return Stop(Malformed("too much padding after a boundary"));
    used_ += 1;
    progressed = true;
    return base::Ok();
  }
  if (first != '\r') return Stop(Malformed("boundary followed by unexpected bytes"));
  if (pending.size() < 2) return base::Ok();
  if (pending[1] != '\n') return Stop(Malformed("boundary followed by unexpected bytes"));
  used_ += 2;
  // Counted once the delimiter line is complete, so the closing delimiter does not use up a part.
  if (++parts_ > limits_.max_parts) return Stop(kTooManyParts);
  lines_.clear();
  state_ = State::kHeaders;
  progressed = true;
  return base::Ok();
}

base::Status MultipartParser::StepHeaders(bool& progressed) {
  // A line ends at its first line feed, which must follow a CR. The checks go
  // by where that line feed lies, so a body is judged alike however it is cut.
  const std::string_view pending = Pending();
  const size_t feed = pending.find('\n');
  if (feed == std::string_view::npos) {
    // One byte more than the bound may still be the CR of the CRLF.
    if (pending.size() > limits_.max_header_line + 1) return Stop(kHeaderLineTooLong);
    return base::Ok();
  }
  const bool crlf = feed > 0 && pending[feed - 1] == '\r';
  const std::string_view line = pending.substr(0, crlf ? feed - 1 : feed);
  if (line.size() > limits_.max_header_line) return Stop(kHeaderLineTooLong);
  // Length is judged before the missing CR, because a line that is too long also fails for its
  // length when its line feed has not arrived yet.
  if (!crlf) return Stop(Malformed("part header line without CRLF"));
  used_ += feed + 1;
  progressed = true;
  // A bare CRLF puts the line feed at 1 and leaves an empty line, which ends the part's header.
  // HeaderLine can therefore call front() on what it gets.
  if (line.empty()) return EndHeaders();
  return HeaderLine(line);
}

base::Status MultipartParser::HeaderLine(std::string_view line) {
  if (!ValidHeaderLine(line)) return Stop(Malformed("control character in a part header line"));
  if (line.front() == ' ' || line.front() == '\t') {  // an old-style continuation line
    if (lines_.empty()) return Stop(Malformed("part header continuation without a field"));
    auto& [name, value] = lines_.back();
    const std::string_view more = TrimSpaces(line);
    // The field unfolded onto one line must still fit the bound.
    if (name.size() + 2 + value.size() + 1 + more.size() > limits_.max_header_line) return Stop(kHeaderLineTooLong);
    // One space stands in for the line break and the whitespace around it.
    value += ' ';
    value += more;
    return base::Ok();
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || !detail::IsToken(line.substr(0, colon)))
    return Stop(Malformed("malformed part header line"));
  // Checked after the continuation case, so folded lines do not count as further fields. Exactly
  // max_headers fields are allowed.
  if (lines_.size() >= limits_.max_headers) return Stop(kTooManyHeaders);
  lines_.emplace_back(std::string(line.substr(0, colon)), std::string(TrimSpaces(line.substr(colon + 1))));
  return base::Ok();
}

base::Status MultipartParser::EndHeaders() {
  PartHeader header;
  for (const auto& [name, value] : lines_) header.headers.Add(name, value);
  lines_.clear();
  // A part without this field is not refused here; it reaches part_begin with name and filename as
  // PartHeader sets them.
  if (auto disposition = header.headers.Get("Content-Disposition")) {
    auto parsed = detail::ParseParameterized(*disposition);
    if (!parsed) return Stop(Malformed("Content-Disposition: " + parsed.error().message()));
    header.form_data = EqualsASCIIFold(parsed->type, "form-data");
    auto param = [&](const char* key) -> const std::string* {
      auto found = parsed->params.find(key);
      return found == parsed->params.end() ? nullptr : &found->second;
    };
    if (const std::string* name = param("name")) header.name = *name;
    std::optional<std::string> extended;
    // "filename*" wins over "filename" when it decodes; otherwise the plain parameter is the
    // fallback.
    if (const std::string* ext = param("filename*")) extended = detail::DecodeExtValue(*ext);
    if (extended) header.filename = std::move(*extended);
    else if (const std::string* filename = param("filename")) header.filename = *filename;
  }
  // Runs on the decoded names, so a NUL or line break that appears through decoding is caught as
  // well.
  if (!ValidName(header.name) || !ValidName(header.filename)) return Stop(kBadName);
  if (auto type = header.headers.Get("Content-Type")) header.content_type = std::string(*type);
  // Set before the callback runs, so that a refusal by part_begin can still replace it with
  // kFailed in Stop.
  state_ = State::kBody;
  if (callbacks_.part_begin) {
    if (auto begun = callbacks_.part_begin(std::move(header)); !begun) return Stop(begun.error());
  }
  return base::Ok();
}

// Hands out body bytes as they come, so one part may give several part_data calls, or none when it
// is empty. The view passed is good for the duration of the call. With the boundary "b", a pending
// "hello" plus CR is 6 bytes: "he" goes out and the last 4 wait, since the CR may open a
// delimiter.
base::Status MultipartParser::StepBody(bool& progressed) {
  const std::string_view pending = Pending();
  const size_t at = Find(pending, delimiter_);
  const bool closed = at != std::string_view::npos;
  // Without a delimiter, hold back what may be the start of one.
  const size_t data = closed ? at : pending.size() - std::min(pending.size(), delimiter_.size() - 1);
  if (data > 0 && callbacks_.part_data) {
    if (auto taken = callbacks_.part_data(pending.substr(0, data)); !taken) return Stop(taken.error());
  }
  // Advanced even when no delimiter was found, so Feed erases these bytes and they are not
  // delivered twice. progressed stays false then, as the rest needs more input.
  used_ += data;
  if (!closed) return base::Ok();
  used_ += delimiter_.size();
  padding_seen_ = 0;
  state_ = State::kBoundaryTail;
  progressed = true;
  // Comes before the bytes after the boundary are checked, so parsing can still fail after a part
  // has been reported as ended.
  if (callbacks_.part_end) {
    if (auto ended = callbacks_.part_end(); !ended) return Stop(ended.error());
  }
  return base::Ok();
}

}  // namespace http
