// Streaming multipart/form-data (RFC 7578, boundaries as RFC 2046 draws them).
//
// A body is a preamble (ignored), parts each opened by a delimiter line
// (CRLF "--" boundary, optional spaces or tabs, CRLF), the close delimiter
// (CRLF "--" boundary "--") and an epilogue (ignored). The delimiter before the
// first part may stand at the very start of the body without its CRLF. Each
// part has header lines, an empty line and its contents.
//
// Two levels:
//   - MultipartParser, fed the body in pieces of any size, hands each part's
//     header and contents to callbacks as they arrive, holding only what a
//     delimiter split across two pieces needs;
//   - ReadMultipartForm, which pulls a request body from a BodyReader through
//     the parser and collects the form: plain values in memory, and files,
//     each kept in memory up to a small bound (16 KiB) and otherwise spilled
//     whole to a temporary file.
//
// Temporary files are made with mkstemp in the temporary folder ($TMPDIR, else
// /tmp) under a fixed pattern, never under a name the client sent, and are
// unlinked at once: the name never lingers, and the space is freed when the
// last FormFile holding it goes (the end of the request, on every path, a
// crash included).
//
// A file name from the client is only a display name: it never reaches a
// path. One holding a NUL byte, a line break or bytes that are not UTF-8 is
// refused (kBadName), as are such field names.
//
//   auto form = http::ReadMultipartForm(request.Header("Content-Type").value_or(""),
//                                       *request.body_reader, options);
//   if (!form) ...;  // form.error().message() says what was wrong
//   if (const http::FormFile* file = form->File("file")) upload(file->Reader(), file->size());
#pragma once

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "http/body_reader.h"
#include "http/headers.h"

namespace http {

// The request's Content-Type is missing or is not multipart/form-data.
inline constexpr base::ErrorKind kNotMultipart{"request Content-Type is not multipart/form-data"};
// Content-Type names no boundary, or one RFC 2046 does not allow (1 to 70
// characters of its set, not ending in a space).
inline constexpr base::ErrorKind kBadBoundary{"multipart: missing or malformed boundary in Content-Type"};
// The body never holds the boundary (within the preamble bound).
inline constexpr base::ErrorKind kBoundaryNotFound{"multipart: boundary not found in body"};
// The body breaks the format; the error's text says where.
inline constexpr base::ErrorKind kMalformedMultipart{"multipart: malformed body"};
// The body ended inside a part or before the close delimiter.
inline constexpr base::ErrorKind kUnclosedPart{"multipart: body ended before the closing boundary"};
inline constexpr base::ErrorKind kHeaderLineTooLong{"multipart: part header line too long"};
inline constexpr base::ErrorKind kTooManyHeaders{"multipart: too many part header lines"};
inline constexpr base::ErrorKind kTooManyParts{"multipart: too many parts"};
// A kept file passed MultipartOptions::max_file_bytes; reading stopped there.
inline constexpr base::ErrorKind kFileTooLarge{"multipart: file too large"};
// The plain values together passed MultipartOptions::max_value_bytes.
inline constexpr base::ErrorKind kValuesTooLarge{"multipart: form values too large"};
// A field or file name holds a NUL byte, a line break or bytes that are not UTF-8.
inline constexpr base::ErrorKind kBadName{"multipart: name holds a NUL byte, a line break or bytes that are not UTF-8"};
// A temporary file could not be made or written; the text adds the cause.
inline constexpr base::ErrorKind kTempFileFailed{"multipart: temporary file failed"};

// Bounds of the format, the same for every form.
inline constexpr size_t kMaxPartHeaderLine = 8 * 1024;
inline constexpr size_t kMaxPartHeaders = 32;
inline constexpr size_t kMaxParts = 256;
inline constexpr size_t kMaxPreambleBytes = 64 * 1024;
// Spaces and tabs after a boundary, before its line break.
inline constexpr size_t kMaxTransportPadding = 256;
// Bounds of a collected form.
inline constexpr size_t kFileMemoryBytes = 16 * 1024;
inline constexpr size_t kMaxValueBytes = 1024 * 1024;
inline constexpr size_t kMaxEpilogueBytes = 64 * 1024;

struct MultipartLimits {
  size_t max_header_line = kMaxPartHeaderLine;  // bytes of one header line, CRLF excluded
  size_t max_headers = kMaxPartHeaders;         // header lines of one part
  size_t max_parts = kMaxParts;
  size_t max_preamble = kMaxPreambleBytes;
  size_t max_padding = kMaxTransportPadding;
};

// The boundary named by a Content-Type value of type multipart/form-data
// (type and parameter names in any case). kNotMultipart or kBadBoundary.
base::Result<std::string> MultipartBoundary(std::string_view content_type);

// One part's header, as the parser read it.
struct PartHeader {
  Headers headers;
  bool form_data = false;  // Content-Disposition says "form-data"
  std::string name;        // its "name" parameter; empty when none
  std::string filename;    // its "filename*" (UTF-8 or ISO-8859-1) or "filename"; a display name
  std::optional<std::string> content_type;  // the part's own Content-Type

  // A file carries a file name or a Content-Type of its own.
  bool is_file() const { return !filename.empty() || content_type.has_value(); }
};

// The incremental parser. Not for concurrent use.
class MultipartParser {
 public:
  struct Callbacks {
    std::function<base::Status(PartHeader header)> part_begin = {};
    std::function<base::Status(std::string_view bytes)> part_data = {};
    std::function<base::Status()> part_end = {};
  };

  MultipartParser(std::string boundary, Callbacks callbacks, MultipartLimits limits = {});
  MultipartParser(const MultipartParser&) = delete;
  MultipartParser& operator=(const MultipartParser&) = delete;

  // Takes the next bytes of the body. After an error (the parser's or a
  // callback's) every later call returns that error.
  base::Status Feed(std::string_view bytes);
  // The body ended: success only after the close delimiter.
  base::Status Finish();
  // The close delimiter was seen; what follows is epilogue.
  bool done() const { return state_ == State::kEpilogue; }
  // How many bytes of the body the parser has used up; inside part_begin, the
  // offset in the body at which the part's contents begin.
  uint64_t offset() const { return fed_ - (buffer_.size() - used_); }

 private:
  enum class State { kPreamble, kBoundaryTail, kHeaders, kBody, kEpilogue, kFailed };

  base::Status Step(bool& progressed);
  base::Status StepPreamble(bool& progressed);
  base::Status StepBoundaryTail(bool& progressed);
  base::Status StepHeaders(bool& progressed);
  base::Status StepBody(bool& progressed);
  base::Status HeaderLine(std::string_view line);
  base::Status EndHeaders();
  base::Status Stop(base::Error error);
  // The bytes taken and not yet used.
  std::string_view Pending() const { return std::string_view(buffer_).substr(used_); }

  std::string delimiter_;  // CRLF "--" boundary
  Callbacks callbacks_;
  MultipartLimits limits_;
  State state_ = State::kPreamble;
  std::string buffer_;  // bytes taken; those before used_ are done with
  size_t used_ = 0;
  // Bytes of the body taken; with the CRLF put in front, buffer_ has held 2 more.
  uint64_t fed_ = 0;
  size_t preamble_seen_ = 0;
  size_t padding_seen_ = 0;
  size_t parts_ = 0;
  std::vector<std::pair<std::string, std::string>> lines_;  // header fields of the current part
  std::optional<base::Error> error_;
};

// Reads the contents of a part from the start: fills the buffer and returns
// how many bytes it wrote, 0 at the end.
using ContentReader = std::function<base::Result<size_t>(std::span<char> buffer)>;

class TempFile;

// A file of a collected form. Movable; copies share the contents.
class FormFile {
 public:
  FormFile(PartHeader header, std::string memory, std::shared_ptr<TempFile> spilled, uint64_t size);

  const PartHeader& header() const { return header_; }
  const std::string& field() const { return header_.name; }
  const std::string& filename() const { return header_.filename; }
  // The part's own Content-Type, empty when it has none.
  std::string content_type() const { return header_.content_type.value_or(""); }
  uint64_t size() const { return size_; }
  bool in_memory() const { return spilled_ == nullptr; }

  // A fresh reader of the whole contents. It shares them, so it stays valid
  // after the FormFile goes.
  ContentReader Reader() const;

 private:
  PartHeader header_;
  std::shared_ptr<const std::string> memory_;
  std::shared_ptr<TempFile> spilled_;
  uint64_t size_;
};

// A kept file's contents while they still arrive, for a reader on another
// thread (an upload that starts before the form is read to its end).
class ArrivingFile {
 public:
  // Copies up to out.size() bytes from offset on, blocking until bytes there
  // have arrived. 0 once the file ended at or before offset; the form's error
  // once reading the form failed.
  base::Result<size_t> ReadAt(uint64_t offset, std::span<char> out);
  // Blocks until the file has ended (its size) or the form failed (the error).
  base::Result<uint64_t> WaitEnd();

  // For the form reader.
  void Append(std::string_view bytes, const std::shared_ptr<TempFile>& spilled);
  void End();
  void Fail(const base::Error& error);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string head_;                   // the bytes that arrived before the file was spilled
  std::shared_ptr<TempFile> spilled_;  // holds every byte from head_.size() on
  uint64_t size_ = 0;                  // bytes arrived
  bool ended_ = false;
  std::optional<base::Error> error_;
};

struct MultipartForm {
  // Plain values (parts that are not files), in order.
  std::vector<std::pair<std::string, std::string>> values;
  // Kept files, in order.
  std::vector<FormFile> files;

  // The first file of the field, or null.
  const FormFile* File(std::string_view field) const;
  // The first value of the field, or none.
  std::optional<std::string_view> Value(std::string_view field) const;
};

struct MultipartOptions {
  MultipartLimits limits = {};
  // Bytes of one file held in memory; a larger file goes whole to a temporary file.
  size_t file_memory_bytes = kFileMemoryBytes;
  // The largest kept file; one byte more stops reading with kFileTooLarge.
  uint64_t max_file_bytes = UINT64_MAX;
  size_t max_value_bytes = kMaxValueBytes;
  // After the close delimiter at most this much of the body is read and dropped.
  size_t max_epilogue_bytes = kMaxEpilogueBytes;
  // Where temporary files go; empty: $TMPDIR, else /tmp.
  std::string temp_dir = {};
  // Which files to keep (called once per file part, in order); null keeps
  // every file. A file not kept is read and dropped.
  std::function<bool(const PartHeader&)> keep_file = {};
  // Called when a kept file's contents begin, on the reading thread: its
  // header, the offset in the body where the contents begin, and the contents
  // as they arrive. Must not block.
  std::function<void(const PartHeader&, uint64_t offset, std::shared_ptr<ArrivingFile> file)> file_begun = {};
};

// Reads a whole multipart/form-data body. content_type is the request's
// Content-Type value. Errors: those above, and the body reader's (the client
// went away, the body timed out or broke the HTTP framing). On an error every
// temporary file made so far is gone.
base::Result<MultipartForm> ReadMultipartForm(std::string_view content_type, BodyReader& body,
                                              const MultipartOptions& options = {});

}  // namespace http
