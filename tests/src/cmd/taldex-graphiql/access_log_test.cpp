/*
 * Pins the exact text of an access log line and of a single field within it. The first test passes
 * FormatAccessLine a finished request with annotations attached, while the others call AccessField
 * directly to check how bytes are escaped and where a long value is cut.
 */
#include "access_log.h"

#include <gtest/gtest.h>

#include <string>

#include "api/endpoint.h"

namespace taldex::server {
namespace {

using namespace std::chrono_literals;

TEST(AccessLogTest, OneLinePerRequest) {
  struct Case {
    const char* name;
    http::FinishedRequest request;
    http::Response::Annotations annotations;
    std::string line;
  };
  // Durations print as milliseconds with three decimals, so 12345us reads 12.345ms and 210us reads
  // 0.210ms. An empty method or path, or a missing annotation, prints as a dash, which keeps the
  // number of words steady.
  const Case cases[] = {
      {"graphql with a user",
       {.method = "POST", .path = "/graphql", .status = 200, .body_bytes = 1234, .duration = 12345us},
       {{api::kOperationTypeAnnotation, "query"}, {api::kOperationNameAnnotation, "ListChannels"},
        {http::kUserAnnotation, "Alice"}},
       "access: POST /graphql 200 1234 12.345ms op=ListChannels user=Alice"},
      {"no operation, no user",
       {.method = "GET", .path = "/", .status = 200, .body_bytes = 2210, .duration = 210us},
       {},
       "access: GET / 200 2210 0.210ms op=- user=-"},
      {"refused before the header was read",
       {.method = "", .path = "", .status = 431, .body_bytes = 36, .duration = 1ms},
       {},
       "access: - - 431 36 1.000ms op=- user=-"},
      {"client gone",
       {.method = "POST", .path = "/upload", .status = 200, .duration = 2ms, .answered = false},
       {{http::kUserAnnotation, "Bob"}},
       "access: POST /upload 200 0 2.000ms op=- user=Bob unanswered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows leave the annotations pointer unset, so a copy of the request is pointed at the
    // row's own annotations, which live until the test ends.
    http::FinishedRequest request = c.request;
    request.annotations = &c.annotations;
    EXPECT_EQ(FormatAccessLine(request), c.line);
  }
}

// Whatever a client puts into a path, a method or an operation name, its line
// stays one line of space-separated words.
TEST(AccessLogTest, HostileFieldsStayOneWord) {
  struct Case {
    const char* name;
    std::string value;
    std::string field;
  };
  // The NUL row gives its length, 5, because a string built from the bare literal would end at the
  // NUL. Percent is escaped too, so a literal %0A in the input can't be mistaken for an escaped
  // line feed.
  const Case cases[] = {
      {"line feed", "/a\nb", "/a%0Ab"},
      {"carriage return and NUL", std::string("/a\r\0b", 5), "/a%0D%00b"},
      {"space", "/a b", "/a%20b"},
      {"percent", "/100%", "/100%25"},
      {"UTF-8", "/caf\xC3\xA9", "/caf%C3%A9"},
      {"forged line", "x 200 1 1ms op=- user=admin\n2027/01/01 00:00:00 access:",
       "x%20200%201%201ms%20op=-%20user=admin%0A2027/01/01%2000:00:00%20access:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AccessField(c.value), c.field);
  }
}

TEST(AccessLogTest, LongFieldsAreCut) {
  EXPECT_EQ(AccessField(std::string(kMaxAccessFieldBytes + 100, 'a')), std::string(kMaxAccessFieldBytes, 'a'));
  EXPECT_EQ(AccessField(std::string(kMaxAccessFieldBytes, 'a')).size(), kMaxAccessFieldBytes);
  // An escape is never cut in half.
  const std::string escaped = AccessField(std::string(kMaxAccessFieldBytes, '\n'));
  // Each line feed grows to three bytes, so the result is the largest multiple of three within the
  // limit: a limit of 100 would give 99.
  EXPECT_EQ(escaped.size(), kMaxAccessFieldBytes - kMaxAccessFieldBytes % 3);
  EXPECT_EQ(escaped.substr(escaped.size() - 3), "%0A");
}

}  // namespace
}  // namespace taldex::server
