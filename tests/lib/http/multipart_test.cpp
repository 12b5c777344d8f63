/*
 * Checks the reading of multipart/form-data bodies at three levels: the boundary taken from a
 * Content-Type, the incremental parser, and whole forms collected from a body reader. Parser tests
 * turn the callbacks into text through Recorder and compare Outcome values, and ParseEverySplit
 * demands the same outcome however the body is cut. Form tests pass a FakeBody and the fixture's
 * options to ReadMultipartForm. After each form test the fixture checks that no temporary file is
 * left in its folder or still open, so a test has to let go of its forms and readers before it
 * ends.
 */
#include "http/multipart.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "base/random.h"

namespace http {
namespace {

// ---------------------------------------------------------------------------
// The boundary of the request's Content-Type.

TEST(MultipartBoundaryTest, ReadsTheBoundaryParameter) {
  struct Case {
    std::string content_type;
    std::string boundary;  // empty: the error below
    // Null marks a row that must succeed.
    const base::ErrorKind* error;
  };
  const std::string b70(70, 'b');
  // The media type and parameter names ignore case, and blanks around them are allowed. A boundary
  // has 1 to 70 characters: b70 passes and b70 plus one more fails. It may hold a space only
  // inside quotes and not at its end, and giving it twice is an error rather than a choice between
  // the two.
  const Case cases[] = {
      {"multipart/form-data; boundary=abc", "abc", nullptr},
      {"Multipart/Form-Data;BOUNDARY=abc", "abc", nullptr},
      {"multipart/form-data; charset=utf-8; boundary=\"a b'()+_,-./:=?\"", "a b'()+_,-./:=?", nullptr},
      {" multipart/form-data ; boundary = ----WebKitFormBoundary7MA4YWxkTrZu0gW ", "----WebKitFormBoundary7MA4YWxkTrZu0gW", nullptr},
      {"multipart/form-data; boundary=" + b70, b70, nullptr},
      {"", "", &kNotMultipart},
      {"text/plain; boundary=abc", "", &kNotMultipart},
      {"multipart/mixed; boundary=abc", "", &kNotMultipart},
      {"multipart/form-data-x; boundary=abc", "", &kNotMultipart},
      {"multipart/form-data", "", &kBadBoundary},
      {"multipart/form-data; boundary=", "", &kBadBoundary},
      {"multipart/form-data; boundary=\"\"", "", &kBadBoundary},
      {"multipart/form-data; boundary=" + b70 + "b", "", &kBadBoundary},
      {"multipart/form-data; boundary=\"abc \"", "", &kBadBoundary},
      {"multipart/form-data; boundary=ab@c", "", &kBadBoundary},
      {"multipart/form-data; boundary=\"ab\r\nc\"", "", &kBadBoundary},
      {"multipart/form-data; boundary=\"abc", "", &kBadBoundary},
      {"multipart/form-data; boundary=abc; boundary=def", "", &kBadBoundary},
  };
  for (const Case& c : cases) {
    auto boundary = MultipartBoundary(c.content_type);
    if (!c.error) {
      ASSERT_TRUE(boundary) << c.content_type << ": " << boundary.error().message();
      EXPECT_EQ(*boundary, c.boundary) << c.content_type;
    } else {
      ASSERT_FALSE(boundary) << c.content_type;
      EXPECT_TRUE(boundary.error().Is(*c.error)) << c.content_type << ": " << boundary.error().message();
    }
  }
}

// ---------------------------------------------------------------------------
// The incremental parser, fed whole and in pieces.

// What the callbacks saw, as text: one line per event.
struct Recorder {
  // A part's data enters the log only when the part ends. How many bytes were delivered before a
  // failure may depend on the cuts, so an unfinished part must not show up here.
  std::string log;
  std::string data;  // the current part's bytes
  // The callbacks capture this, so the recorder must stay in place and outlive the parser that
  // uses them.
  MultipartParser::Callbacks Callbacks() {
    return {.part_begin =
                [this](PartHeader header) {
                  // A missing Content-Type is logged as "-", which keeps it apart from one that is
                  // present but empty.
                  log += "begin name=" + header.name + " filename=" + header.filename +
                         " type=" + header.content_type.value_or("-") + (header.form_data ? "" : " not-form-data") +
                         (header.is_file() ? " file" : "") + " fields=" + std::to_string(header.headers.fields().size()) +
                         "\n";
                  return base::Ok();
                },
            .part_data =
                [this](std::string_view bytes) {
                  // The parser must hold back a call that would carry no bytes, even when it is
                  // fed an empty piece.
                  EXPECT_FALSE(bytes.empty());
                  data.append(bytes);
                  return base::Ok();
                },
            .part_end =
                [this] {
                  log += "data=" + data + "\nend\n";
                  data.clear();
                  return base::Ok();
                }};
  }
};

// The result of one parse in a form that can be compared. Equality covers all four members, so the
// log and the error text must not depend on the cuts either.
struct Outcome {
  std::string log;
  std::optional<std::string> error;  // the error's text
  // Kinds are told apart by address; null means that the parse succeeded.
  const base::ErrorKind* kind = nullptr;
  bool done = false;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Lets GoogleTest print a readable outcome when two of them differ.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.log << "error=" << o.error.value_or("none") << " done=" << o.done;
}

// Feeds body in pieces cut at the given offsets, then finishes.
Outcome Parse(std::string_view body, const std::vector<size_t>& cuts, const MultipartLimits& limits = {},
              const std::string& boundary = "xyz") {
  Recorder recorder;
  MultipartParser parser(boundary, recorder.Callbacks(), limits);
  Outcome out;
  size_t start = 0;
  // The cuts must ascend and lie within the body. The body's end is added as the last one, so with
  // 10 bytes and the cut 4 the pieces are bytes 0 to 3 and 4 to 9.
  std::vector<size_t> ends = cuts;
  ends.push_back(body.size());
  base::Status status = base::Ok();
  for (size_t end : ends) {
    status = parser.Feed(body.substr(start, end - start));
    start = end;
    // Stops at the first error, and Finish is then skipped, so the outcome holds the error that
    // Feed reported.
    if (!status) break;
  }
  if (status) status = parser.Finish();
  out.log = recorder.log;
  if (!status) out.error = status.error().message(), out.kind = status.error().kind();
  out.done = parser.done();
  return out;
}

// Parses whole, split in two at every offset, and byte by byte; all must agree.
Outcome ParseEverySplit(std::string_view body, const MultipartLimits& limits = {}) {
  const Outcome whole = Parse(body, {}, limits);
  // Both ends are included: a cut at 0 feeds an empty first piece and a cut at the body's size an
  // empty last one, which the parser must accept.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    Outcome split = Parse(body, {cut}, limits);
    EXPECT_EQ(split, whole) << "split at " << cut;
    // One mismatch is enough; the later offsets would mostly repeat the same report.
    if (split != whole) break;
  }
  std::vector<size_t> bytes;
  // Parse adds the final end itself, so a body of 3 bytes needs only the cuts 1 and 2. An empty
  // body gets no cuts and is fed as one empty piece.
  for (size_t i = 1; i < body.size(); ++i) bytes.push_back(i);
  EXPECT_EQ(Parse(body, bytes, limits), whole) << "byte by byte";
  return whole;
}

// Holds text that nearly is a delimiter: "--xy" at the start of a line, and dashes and line breaks
// inside the binary part. Blanks and a tab follow real delimiters, and the epilogue contains a
// delimiter that must no longer count.
const std::string kTwoParts =
    "preamble text\r\n--xyz \t\r\n"
    "Content-Disposition: form-data; name=\"note\"\r\n"
    "\r\n"
    "hello\r\n--xy not yet\r\n"
    "--xyz\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
    "Content-Type: image/png\r\n"
    "\r\n"
    "\x89PNG\r\n\r\n--\r\n-xyz\r\n"
    "--xyz--  \r\n"
    "epilogue, ignored\r\n--xyz\r\n";

TEST(MultipartParserTest, ReadsPartsWhateverTheSplit) {
  const Outcome outcome = ParseEverySplit(kTwoParts);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_TRUE(outcome.done);
  // The line break before a delimiter belongs to the delimiter, so the second part's data ends
  // with "-xyz" and no CR LF.
  EXPECT_EQ(outcome.log,
            "begin name=note filename= type=- fields=1\n"
            "data=hello\r\n--xy not yet\nend\n"
            "begin name=file filename=a.png type=image/png file fields=2\n"
            "data=\x89PNG\r\n\r\n--\r\n-xyz\nend\n");
}

TEST(MultipartParserTest, ReadsTheEdgesOfTheFormat) {
  struct Case {
    const char* what;
    std::string body;
    std::string log;
  };
  // A part counts as a file when it has a file name or a Content-Type, even an empty one. File
  // names are passed on as sent, path included. In a quoted name a backslash escapes only a quote
  // or another backslash, so the one in "c\d" stays. The extended file name wins over the plain
  // one if its charset is known, and is converted to UTF-8: %E9 in ISO-8859-1 becomes the bytes c3
  // a9.
  const Case cases[] = {
      {"no preamble, empty part, no epilogue", "--xyz\r\n\r\n\r\n--xyz--",
       "begin name= filename= type=- not-form-data fields=0\ndata=\nend\n"},
      {"empty line as preamble", "\r\n--xyz\r\n\r\nv\r\n--xyz--\r\n",
       "begin name= filename= type=- not-form-data fields=0\ndata=v\nend\n"},
      {"no parts at all", "--xyz--\r\n", ""},
      {"boundary text inside the data", "--xyz\r\n\r\n--xyz\r\nxyz--xyz\r\n--xyz--",
       "begin name= filename= type=- not-form-data fields=0\ndata=--xyz\r\nxyz--xyz\nend\n"},
      {"folded header, names in any case",
       "--xyz\r\ncontent-disposition: FORM-DATA;\r\n\tname=\"a\"\r\nCONTENT-TYPE:text/plain\r\n\r\nv\r\n--xyz--",
       "begin name=a filename= type=text/plain file fields=2\ndata=v\nend\n"},
      {"file name without a type", "--xyz\r\nContent-Disposition: form-data; name=f; filename=../../etc/passwd\r\n\r\nv\r\n--xyz--",
       "begin name=f filename=../../etc/passwd type=- file fields=1\ndata=v\nend\n"},
      {"empty file name and empty type",
       "--xyz\r\nContent-Disposition: form-data; name=f; filename=\"\"\r\nContent-Type:\r\n\r\n\r\n--xyz--",
       "begin name=f filename= type= file fields=2\ndata=\nend\n"},
      {"escaped quotes, a bare backslash",
       "--xyz\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a \\\"b\\\" c\\d\\\\.txt\"\r\n\r\n\r\n--xyz--",
       "begin name=f filename=a \"b\" c\\d\\.txt type=- file fields=1\ndata=\nend\n"},
      {"extended UTF-8 file name wins",
       "--xyz\r\nContent-Disposition: form-data; name=f; filename=\"plain\"; filename*=UTF-8''%e2%82%ac%20rates.txt\r\n\r\n\r\n--xyz--",
       "begin name=f filename=\xe2\x82\xac rates.txt type=- file fields=1\ndata=\nend\n"},
      {"extended ISO-8859-1 file name",
       "--xyz\r\nContent-Disposition: form-data; name=f; filename*=iso-8859-1'en'caf%E9\r\n\r\n\r\n--xyz--",
       "begin name=f filename=caf\xc3\xa9 type=- file fields=1\ndata=\nend\n"},
      {"extended name in another charset falls back",
       "--xyz\r\nContent-Disposition: form-data; name=f; filename*=koi8-r''%C1; filename=b.txt\r\n\r\n\r\n--xyz--",
       "begin name=f filename=b.txt type=- file fields=1\ndata=\nend\n"},
      {"UTF-8 file name", "--xyz\r\nContent-Disposition: form-data; name=f; filename=\"\xc3\xa9t\xc3\xa9.png\"\r\n\r\n\r\n--xyz--",
       "begin name=f filename=\xc3\xa9t\xc3\xa9.png type=- file fields=1\ndata=\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ParseEverySplit(c.body);
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.log, c.log);
  }
}

TEST(MultipartParserTest, RefusesBrokenBodiesWhateverTheSplit) {
  // A complete part with the line break that belongs to the next delimiter, so copies can be
  // joined and closed with "--xyz--".
  const std::string part = "--xyz\r\nContent-Disposition: form-data; name=f\r\n\r\nv\r\n";
  // Stops in the middle of a header line of 38 characters, for the rows to continue or cut off.
  const std::string head = "--xyz\r\nContent-Disposition: form-data; name=f";
  struct Case {
    const char* what;
    std::string body;
    const base::ErrorKind* error;
    MultipartLimits limits = {};
  };
  // Small bounds, so that a row can pass one by a little: 17 bytes of preamble against 16, 5
  // blanks of padding against 4, three header lines or parts against 2.
  MultipartLimits few;
  few.max_headers = 2;
  few.max_parts = 2;
  few.max_header_line = 64;
  few.max_preamble = 16;
  few.max_padding = 4;
  // Where a body has two faults, the earlier one decides, or the result would depend on the cuts.
  // With a bound of 64, an LF right after the 38 characters of head is malformed, but after 30
  // more, at 68, the line is already too long. Folded lines count together: 38 and 41 characters
  // each fit, yet their sum does not. The NUL is built with an explicit length because a plain
  // literal would end at it.
  const Case cases[] = {
      {"empty body", "", &kBoundaryNotFound},
      {"no boundary", "just some text\r\n", &kBoundaryNotFound},
      {"other boundary", "--abc\r\n\r\nv\r\n--abc--", &kBoundaryNotFound},
      {"long preamble", std::string(17, 'p') + "\r\n" + part + "--xyz--", &kBoundaryNotFound, few},
      {"ends after a delimiter", "--xyz", &kUnclosedPart},
      {"ends after a delimiter line", "--xyz\r\n", &kUnclosedPart},
      {"ends in the header", head, &kUnclosedPart},
      {"ends in the contents", part, &kUnclosedPart},
      {"ends in a close delimiter", part + "--xyz-", &kUnclosedPart},
      {"close delimiter cut short", "--xyz\r\n\r\nv\r\n--xy", &kUnclosedPart},
      {"boundary runs on", "--xyzz\r\n\r\n--xyz--", &kMalformedMultipart},
      {"boundary line with a lone LF", "--xyz\n\r\n--xyz--", &kMalformedMultipart},
      {"boundary then one dash", part + "--xyz-x", &kMalformedMultipart},
      {"padding then close", part + "--xyz --", &kMalformedMultipart},
      {"too much padding", part + "--xyz     \r\n", &kMalformedMultipart, few},
      {"header line with a lone LF", head + "\nX: y\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"header line with a lone CR", head + "\rX: y\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"header without a colon", "--xyz\r\nno colon here\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"header name with a space", "--xyz\r\nBad Name: v\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"header with a NUL", head + std::string("\0", 1) + "\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"continuation first", "--xyz\r\n folded\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"unclosed quote", "--xyz\r\nContent-Disposition: form-data; name=\"f\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"name given twice", head + "; name=g\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"parameter without a value", head + "; filename\r\n\r\n\r\n--xyz--", &kMalformedMultipart},
      {"line break in an extended name", head + "; filename*=UTF-8''a%0D%0Ab\r\n\r\n\r\n--xyz--", &kBadName},
      {"NUL in an extended name", head + "; filename*=UTF-8''a%00b\r\n\r\n\r\n--xyz--", &kBadName},
      {"file name not UTF-8", head + "; filename=\"\xff.png\"\r\n\r\n\r\n--xyz--", &kBadName},
      {"field name not UTF-8", "--xyz\r\nContent-Disposition: form-data; name=\"\xc3\"\r\n\r\n\r\n--xyz--", &kBadName},
      {"header line too long", head + std::string(64, 'x') + "\r\n\r\n\r\n--xyz--", &kHeaderLineTooLong, few},
      {"header line too long, unended", head + std::string(64, 'x'), &kHeaderLineTooLong, few},
      {"lone LF in a line that runs past the bound", head + "\n" + std::string(100, 'x') + "\r\n\r\n--xyz--",
       &kMalformedMultipart, few},
      {"lone LF past the bound", head + std::string(30, 'x') + "\n\r\n--xyz--", &kHeaderLineTooLong, few},
      {"folded line too long", head + "\r\n " + std::string(40, 'x') + "\r\n\r\n\r\n--xyz--", &kHeaderLineTooLong, few},
      {"too many header lines", "--xyz\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n\r\n--xyz--", &kTooManyHeaders, few},
      {"too many parts", part + part + part + "--xyz--", &kTooManyParts, few},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ParseEverySplit(c.body, c.limits);
    // Compares addresses of kinds, so a success, whose kind is null, fails here too.
    EXPECT_EQ(outcome.kind, c.error) << outcome.error.value_or("no error");
    EXPECT_FALSE(outcome.done);
  }
}

TEST(MultipartParserTest, RefusesAMegabyteHeaderLineEarly) {
  Recorder recorder;
  MultipartParser parser("xyz", recorder.Callbacks());
  // Leaves a header line open, so every later piece only makes that line longer.
  ASSERT_TRUE(parser.Feed("--xyz\r\nX-Long: "));
  const std::string piece(4096, 'a');
  base::Status status = base::Ok();
  size_t fed = 0;
  // The cap of one megabyte ends the loop even if the parser never refuses.
  while (status && fed < 1024 * 1024) {
    status = parser.Feed(piece);
    fed += piece.size();
  }
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Is(kHeaderLineTooLong));
  // The bound can be crossed anywhere inside a piece, and fed counts whole pieces, hence the
  // allowance of one piece.
  EXPECT_LE(fed, kMaxPartHeaderLine + piece.size()) << "the line is refused once it passes the bound";
  // The error sticks.
  EXPECT_TRUE(parser.Feed("\r\n\r\n").error().Is(kHeaderLineTooLong));
  // Finish must report the same error too, not that the part is unclosed.
  EXPECT_TRUE(parser.Finish().error().Is(kHeaderLineTooLong));
}

TEST(MultipartParserTest, TellsWhereEachPartsContentsBegin) {
  const std::string body = "preamble\r\n--xyz\r\nA: 1\r\n\r\nfirst\r\n--xyz  \r\n\r\nsecond\r\n--xyz--\r\n";
  // Offsets count from the start of the whole body, not of the piece being fed. The second
  // delimiter has padding, which must be counted as well.
  const std::vector<uint64_t> expected = {body.find("first"), body.find("second")};
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    std::vector<uint64_t> offsets;
    // The callback needs the parser, but is itself an argument to the parser's constructor. The
    // pointer closes that circle and must be set before the first Feed.
    MultipartParser* self = nullptr;
    MultipartParser parser("xyz", {.part_begin = [&](PartHeader) {
                                     // At this moment the offset must already be past the blank
                                     // line, at the first byte of the contents, even if that byte
                                     // has not been fed yet.
                                     offsets.push_back(self->offset());
                                     return base::Ok();
                                   }});
    self = &parser;
    ASSERT_TRUE(parser.Feed(std::string_view(body).substr(0, cut)));
    ASSERT_TRUE(parser.Feed(std::string_view(body).substr(cut)));
    ASSERT_TRUE(parser.Finish());
    EXPECT_EQ(offsets, expected) << "split at " << cut;
  }
}

TEST(MultipartParserTest, ACallbackErrorStopsTheParser) {
  int data_calls = 0;
  MultipartParser parser("xyz", {.part_data = [&](std::string_view) -> base::Status {
                                   ++data_calls;
                                   return base::Fail("enough");
                                 }});
  auto status = parser.Feed("--xyz\r\n\r\n" + std::string(1000, 'a'));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "enough");
  // A callback's error sticks like one of the parser's own: it comes back unchanged and the
  // callback is not called again, so the count below stays at 1.
  EXPECT_EQ(parser.Feed("more").error().message(), "enough");
  EXPECT_EQ(data_calls, 1);
}

TEST(MultipartParserTest, RandomBinaryContentsComeThroughUnchanged) {
  // A fixed seed gives the same contents on each run.
  std::mt19937 random(7);
  std::string contents(300000, '\0');
  // About a quarter of the bytes are drawn from CR, LF, dash and x, the start of a delimiter, so
  // the parser often has to hold bytes back and then release them as data.
  for (char& c : contents) c = static_cast<char>(random() % 4 == 0 ? "\r\n-x"[random() % 4] : random());
  const std::string body = "--xyz\r\nContent-Disposition: form-data; name=f; filename=r\r\n\r\n" + contents +
                           "\r\n--xyz--\r\n";
  // The sizes run from single bytes to more than the whole body, which then arrives in one piece.
  for (size_t piece : {1u, 7u, 4096u, 65536u, 1000000u}) {
    std::string got;
    MultipartParser parser("xyz", {.part_data = [&](std::string_view bytes) {
                                     got.append(bytes);
                                     return base::Ok();
                                   }});
    for (size_t at = 0; at < body.size(); at += piece) ASSERT_TRUE(parser.Feed(std::string_view(body).substr(at, piece)));
    ASSERT_TRUE(parser.Finish());
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes of binary data.
    EXPECT_TRUE(got == contents) << "pieces of " << piece;
  }
}

// ---------------------------------------------------------------------------
// Whole forms from a body reader.

// A body that arrives in the given pieces, then ends or fails.
class FakeBody : public BodyReader {
 public:
  FakeBody(std::string body, size_t piece, std::optional<base::Error> failure = std::nullopt)
      : body_(std::move(body)), piece_(piece), failure_(std::move(failure)) {}

  // Gives at most one piece for each call: a body of 10 bytes with pieces of 4 arrives as 4, 4 and
  // 2. After the last byte a further call gives either the failure or 0 for the end.
  base::Result<size_t> Read(std::span<char> out) override {
    ++reads_;
    if (offset_ == body_.size()) {
      if (failure_) return base::Fail(*failure_);
      done_ = true;
      return size_t{0};
    }
    const size_t n = std::min({out.size(), piece_, body_.size() - offset_});
    std::copy_n(body_.data() + offset_, n, out.data());
    offset_ += n;
    // Without a failure the body is done together with its last bytes. With one it never becomes
    // done, so a caller that relies on done() has to read again and meets the error.
    if (offset_ == body_.size() && !failure_) done_ = true;
    return n;
  }
  bool done() const override { return done_; }
  std::optional<uint64_t> content_length() const override { return body_.size(); }

  size_t offset() const { return offset_; }
  // Counts calls, including those that return the end or an error.
  int reads() const { return reads_; }

 private:
  std::string body_;
  size_t piece_;
  std::optional<base::Error> failure_;
  size_t offset_ = 0;
  int reads_ = 0;
  bool done_ = false;
};

constexpr std::string_view kContentType = "multipart/form-data; boundary=xyz";

// Starts at the delimiter and ends with the line break that leads into the next one, so parts can
// be joined with plus; the test adds the closing "--xyz--". Field and file names are pasted in
// without escaping, so they must not contain quotes.
std::string FilePart(const std::string& field, const std::string& filename, const std::string& contents,
                     const std::string& type = "image/png") {
  return "--xyz\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + filename +
         "\"\r\nContent-Type: " + type + "\r\n\r\n" + contents + "\r\n";
}
// Has neither a file name nor a type, which makes the part a value and not a file.
std::string ValuePart(const std::string& field, const std::string& value) {
  return "--xyz\r\nContent-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" + value + "\r\n";
}

// Calls the reader until it returns 0 bytes, its sign for the end. An error is recorded as a test
// failure and also ends the loop, with the bytes so far returned.
std::string ReadAll(const ContentReader& reader, size_t buffer_size) {
  std::string out;
  std::vector<char> buffer(buffer_size);
  for (;;) {
    auto got = reader(buffer);
    EXPECT_TRUE(got) << got.error().message();
    if (!got || *got == 0) return out;
    out.append(buffer.data(), *got);
  }
}

std::string Pattern(size_t size) {
  std::string out(size, '\0');
  // The second term shifts the sequence as it goes on, so that a block read from the wrong offset
  // is noticed. With the first term alone the bytes would repeat every 256: here byte 0 is 0 and
  // byte 256 is 1.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
  return out;
}

// Gives each test its own temporary folder and checks at the end that nothing of it is still in
// use.
class MultipartFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random part keeps tests that run at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("multipart-test-" + base::RandomBase36(10).value());
    std::filesystem::create_directory(dir_);
    options_.temp_dir = dir_.string();
  }
  // Runs after the test's local variables are destroyed, so a descriptor still open here is held
  // by something other than them. The folder must be checked before it is removed.
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "a temporary file was left behind by name";
    EXPECT_EQ(OpenTempFiles().size(), 0u) << "a temporary file is still open";
    std::filesystem::remove_all(dir_);
  }

  // The open descriptors of this process that name a file in the temporary folder.
  std::vector<std::string> OpenTempFiles() const {
    std::vector<std::string> found;
    // On Linux each entry here is a link to what the descriptor has open. This also finds files
    // that have been unlinked, which a listing of the folder would miss.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      // A descriptor can be closed between the listing and this call, as the iterator's own may
      // be; the error code makes that a skipped entry instead of an exception.
      std::error_code ec;
      auto target = std::filesystem::read_symlink(entry.path(), ec).string();
      // The added slash keeps a folder whose name merely begins with this one from matching.
      if (!ec && target.starts_with(dir_.string() + "/")) found.push_back(target);
    }
    return found;
  }

  base::Result<MultipartForm> Read(const std::string& body, size_t piece = 1000) {
    FakeBody reader(body, piece);
    return ReadMultipartForm(kContentType, reader, options_);
  }

  std::filesystem::path dir_;
  MultipartOptions options_;
};

TEST_F(MultipartFormTest, CollectsValuesAndFilesInMemoryOrSpilled) {
  const std::string small = Pattern(kFileMemoryBytes);     // the bound itself stays in memory
  const std::string large = Pattern(kFileMemoryBytes + 1);  // one byte more goes to disk
  const std::string body = ValuePart("title", "A day") + FilePart("file", "small.png", small) +
                           FilePart("other", "../../etc/large.bin", large, "application/pdf") +
                           ValuePart("title", "second") + "--xyz--\r\n";
  // One size lets the reader's buffer set the length of each read; the other cuts parts and
  // delimiters at odd places.
  for (size_t piece : {size_t{1} << 20, size_t{777}}) {
    SCOPED_TRACE(piece);
    auto form = Read(body, piece);
    ASSERT_TRUE(form) << form.error().message();
    EXPECT_EQ(form->values, (std::vector<std::pair<std::string, std::string>>{{"title", "A day"}, {"title", "second"}}));
    // A field given twice keeps both values in order, and a lookup by name returns the first.
    EXPECT_EQ(form->Value("title"), "A day");
    EXPECT_EQ(form->Value("none"), std::nullopt);
    ASSERT_EQ(form->files.size(), 2u);
    const FormFile* first = form->File("file");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->filename(), "small.png");
    EXPECT_EQ(first->content_type(), "image/png");
    EXPECT_EQ(first->size(), small.size());
    EXPECT_TRUE(first->in_memory());
    EXPECT_TRUE(ReadAll(first->Reader(), 1000) == small);

    const FormFile* second = form->File("other");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->filename(), "../../etc/large.bin");
    EXPECT_EQ(second->size(), large.size());
    EXPECT_FALSE(second->in_memory());
    // Spilled to one unlinked file of the fixed pattern, never named after the client's name.
    auto open = OpenTempFiles();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].starts_with(dir_.string() + "/taldex-upload-")) << open[0];
    // Linux adds this suffix to the link once the file's name is gone. The data lives on only
    // through the open descriptor.
    EXPECT_TRUE(open[0].ends_with(" (deleted)")) << open[0];
    EXPECT_EQ(open[0].find("large"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    // Each reader starts from the beginning, and outlives the form.
    EXPECT_TRUE(ReadAll(second->Reader(), 4096) == large);
    ContentReader kept = second->Reader();
    // Destroys the form, so first and second dangle from here on. The reader in kept must hold the
    // file open by itself.
    form = base::Fail("dropped");
    EXPECT_EQ(OpenTempFiles().size(), 1u);
    EXPECT_TRUE(ReadAll(kept, 333) == large);
    // Dropping the last reader closes the descriptor, and with it the unlinked file's space is
    // freed.
    kept = nullptr;
    EXPECT_EQ(OpenTempFiles().size(), 0u);
  }
}

TEST_F(MultipartFormTest, KeepsOnlyTheFilesAskedFor) {
  int asked = 0;
  options_.keep_file = [&](const PartHeader& header) {
    // Counts before it decides, so only the second file part can be kept: "before" is asked first
    // and fails by name, b is second, and c is third and fails by count.
    ++asked;
    return header.name == "file" && asked == 2;
  };
  auto form = Read(FilePart("before", "a", "1") + FilePart("file", "b", Pattern(50000)) +
                   FilePart("file", "c", Pattern(60000)) + ValuePart("v", "x") + "--xyz--");
  ASSERT_TRUE(form) << form.error().message();
  // Asked once for each file part and not for the value, which is kept without a question.
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(form->files.size(), 1u);
  EXPECT_EQ(form->files[0].filename(), "b");
  EXPECT_EQ(form->values.size(), 1u);
}

TEST_F(MultipartFormTest, PartsThatAreNoFormFieldsAreDropped) {
  // The three parts lack a disposition, have one other than form-data, and lack a name. Each is
  // read over without an error and the form still succeeds.
  auto form = Read("--xyz\r\nContent-Type: text/plain\r\n\r\nno disposition\r\n"
                   "--xyz\r\nContent-Disposition: attachment; name=a; filename=a\r\n\r\nnot form-data\r\n"
                   "--xyz\r\nContent-Disposition: form-data; filename=a\r\n\r\nno name\r\n--xyz--");
  ASSERT_TRUE(form) << form.error().message();
  EXPECT_TRUE(form->files.empty());
  EXPECT_TRUE(form->values.empty());
}

TEST_F(MultipartFormTest, StopsReadingAFileOnceItPassesTheLimit) {
  options_.max_file_bytes = 100000;
  // A file of exactly the limit is accepted; only going beyond it is refused.
  const std::string at_limit = FilePart("file", "a", Pattern(100000)) + "--xyz--";
  auto form = Read(at_limit);
  ASSERT_TRUE(form) << form.error().message();
  EXPECT_EQ(form->files.at(0).size(), 100000u);
  form = base::Fail("dropped");

  const std::string huge = FilePart("file", "a", Pattern(4 << 20)) + "--xyz--";
  FakeBody reader(huge, 8192);
  auto refused = ReadMultipartForm(kContentType, reader, options_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kFileTooLarge)) << refused.error().message();
  // The allowance covers what may be buffered when the limit is passed: 100000 plus 262144 bytes,
  // far less than the 4 MiB on offer.
  EXPECT_LT(reader.offset(), 100000u + 2 * 128 * 1024) << "the body is not read to its end";

  // A file that is not kept has no limit: it is not stored.
  options_.keep_file = [](const PartHeader&) { return false; };
  EXPECT_TRUE(Read(huge, 65536));
}

TEST_F(MultipartFormTest, RefusesTooMuchValueText) {
  options_.max_value_bytes = 10;
  // The bound is on all values together and is itself allowed: 5 and 5 make 10 and pass, while 5
  // and 6 below make 11 and fail, though each alone would fit.
  EXPECT_TRUE(Read(ValuePart("a", "12345") + ValuePart("b", "67890") + "--xyz--"));
  auto refused = Read(ValuePart("a", "12345") + ValuePart("b", "678901") + "--xyz--");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kValuesTooLarge));
}

TEST_F(MultipartFormTest, ErrorsLeaveNoTemporaryFile) {
  const std::string spilled = FilePart("file", "a", Pattern(100000));
  struct Case {
    const char* what;
    std::string content_type;
    std::string body;
    // What the body reports after its last byte; empty means a normal end.
    std::optional<base::Error> failure;
    const base::ErrorKind* error;
  };
  // The errors strike at different moments: before any reading, inside the file, after the file,
  // and after the closing delimiter. In the timeout row the form is already complete, but a
  // failure while the rest of the body is read still refuses it.
  const Case cases[] = {
      {"not multipart", "text/plain", spilled + "--xyz--", {}, &kNotMultipart},
      {"unclosed part", std::string(kContentType), spilled, {}, &kUnclosedPart},
      {"client gone in the file", std::string(kContentType), spilled, base::Error(kClientGone), &kClientGone},
      {"body timed out after the form", std::string(kContentType), spilled + "--xyz--\r\n", base::Error(kBodyTimeout),
       &kBodyTimeout},
      {"broken part after the file", std::string(kContentType), spilled + "--xyz\r\nbroken\r\n\r\n", {},
       &kMalformedMultipart},
  };
  for (const Case& c : cases) {
    FakeBody reader(c.body, 4096, c.failure);
    auto form = ReadMultipartForm(c.content_type, reader, options_);
    ASSERT_FALSE(form) << c.what;
    EXPECT_TRUE(form.error().Is(*c.error)) << c.what << ": " << form.error().message();
    // Checked while reader and form are still in scope, so the failed call must have closed the
    // file itself.
    EXPECT_EQ(OpenTempFiles().size(), 0u) << c.what;
    if (c.error == &kNotMultipart) {
      EXPECT_EQ(reader.reads(), 0) << "a refused type reads nothing";
    }
  }
}

TEST_F(MultipartFormTest, DropsTheEpilogueUpToItsBound) {
  options_.max_epilogue_bytes = 100;
  FakeBody short_tail(ValuePart("a", "1") + "--xyz--\r\n" + std::string(50, 'e'), 7);
  ASSERT_TRUE(ReadMultipartForm(kContentType, short_tail, options_));
  // A tail within the bound is read to the end of the body, not just to the closing delimiter.
  EXPECT_TRUE(short_tail.done());

  FakeBody long_tail(ValuePart("a", "1") + "--xyz--\r\n" + std::string(5000, 'e'), 7);
  auto form = ReadMultipartForm(kContentType, long_tail, options_);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->Value("a"), "1");
  // Passing the bound is no error: the form is returned and the rest of the body stays unread.
  EXPECT_FALSE(long_tail.done());
  // There are 63 bytes before the epilogue; with its bound of 100 and pieces of 7 bytes, reading
  // stops well below 300.
  EXPECT_LT(long_tail.offset(), 300u);
}

TEST_F(MultipartFormTest, AMissingTemporaryFolderIsAClearError) {
  // The folder is not created on demand, and the error names the step that failed along with the
  // system's reason.
  options_.temp_dir = (dir_ / "missing").string();
  auto form = Read(FilePart("file", "a", Pattern(20000)) + "--xyz--");
  ASSERT_FALSE(form);
  EXPECT_TRUE(form.error().Is(kTempFileFailed));
  EXPECT_EQ(form.error().message(), "multipart: temporary file failed: create: No such file or directory");
}

TEST_F(MultipartFormTest, ShowsAKeptFileWhileItArrives) {
  const std::string contents = Pattern(300000);
  const std::string head = "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\n";
  const std::string body = ValuePart("v", "1") + head + contents + "\r\n" + FilePart("dropped", "b", "x") + "--xyz--";
  options_.keep_file = [](const PartHeader& header) { return header.name == "file"; };
  std::vector<std::pair<std::string, uint64_t>> begun;
  std::string read;
  // Starts as an error, so a thread that stops before WaitEnd is noticed below.
  base::Result<uint64_t> ended = base::Fail("not ended");
  std::thread reader;
  // Called while the form is still being read, so the thread started here reads the file as it
  // arrives. The thread has its own copy of the shared pointer; read and ended are shared by
  // reference and must not be touched by the test until it has joined.
  options_.file_begun = [&](const PartHeader& header, uint64_t offset, std::shared_ptr<ArrivingFile> file) {
    begun.emplace_back(header.name, offset);
    reader = std::thread([&read, &ended, file] {
      std::vector<char> buffer(7000);
      for (;;) {
        // 0 bytes means the end of the file, so ReadAt must wait when it has caught up with the
        // writer; an early 0 would leave read short.
        auto got = file->ReadAt(read.size(), buffer);
        ASSERT_TRUE(got) << got.error().message();
        if (*got == 0) break;
        read.append(buffer.data(), *got);
      }
      ended = file->WaitEnd();
    });
  };
  auto form = Read(body, 3333);
  // Joins before the first ASSERT: returning from the test with a running thread would destroy a
  // joinable std::thread and terminate the program.
  reader.join();
  ASSERT_TRUE(form) << form.error().message();
  // One call only, for neither the value nor the file that is not kept. The offset is that of the
  // first content byte in the whole body.
  EXPECT_EQ(begun, (std::vector<std::pair<std::string, uint64_t>>{{"file", body.find(head) + head.size()}}));
  EXPECT_TRUE(read == contents);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, contents.size());
  EXPECT_TRUE(ReadAll(form->File("file")->Reader(), 4096) == contents);
}

TEST_F(MultipartFormTest, AFormThatFailsFailsTheArrivingFile) {
  std::shared_ptr<ArrivingFile> shown;
  options_.file_begun = [&](const PartHeader&, uint64_t, std::shared_ptr<ArrivingFile> file) { shown = file; };
  // The file itself ends well; the form breaks after it.
  FakeBody reader(FilePart("file", "a", Pattern(50000)) + "--xyz\r\nbroken\r\n", 4096);
  auto form = ReadMultipartForm(kContentType, reader, options_);
  ASSERT_FALSE(form);
  ASSERT_NE(shown, nullptr);
  std::vector<char> buffer(100);
  // Offset 0 asks for bytes that did arrive, yet the form's error is returned: a reader must not
  // take the file for good when its form was refused.
  auto got = shown->ReadAt(0, buffer);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(kMalformedMultipart));
  EXPECT_TRUE(shown->WaitEnd().error().Is(kMalformedMultipart));
  shown.reset();
}

}  // namespace
}  // namespace http
