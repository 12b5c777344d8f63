// Header fields, cookies, request targets, routing and plain-text answers.
#include <gtest/gtest.h>

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http.hpp>

#include <optional>

#include "http/cookie.h"
#include "http/head_text.h"
#include "http/headers.h"
#include "http/request.h"
#include "http/response.h"
#include "http/router.h"
#include "http/target.h"

namespace http {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Add appends while Set replaces, and both match names without regard to case. The two cookies
// stay as separate fields in the order they were added.
TEST(HeadersTest, NamesIgnoreCaseAndRepeatedFieldsKeepTheirOrder) {
  Headers headers;
  headers.Add("Set-Cookie", "a=1");
  headers.Add("set-cookie", "b=2");
  headers.Set("Content-Type", "text/html");
  headers.Set("CONTENT-TYPE", "text/plain");
  EXPECT_EQ(headers.Get("content-type"), "text/plain");
  EXPECT_EQ(headers.GetAll("SET-COOKIE"), (std::vector<std::string_view>{"a=1", "b=2"}));
  EXPECT_FALSE(headers.Get("Missing"));
  headers.Remove("Set-Cookie");
  EXPECT_FALSE(headers.Has("set-cookie"));
  // One Remove call drops both cookie fields, and the second Set reused the first one's field, so
  // one field is left of the four calls.
  EXPECT_EQ(headers.fields().size(), 1u);
}

TEST(CookieTest, ParsesTheCookieHeader) {
  struct Case {
    const char* header;
    Pairs expected;
  };
  // A malformed pair is skipped on its own and does not spoil its neighbours: of the four pairs in
  // the "noequals" row only ok=1 comes through. The first equals sign splits a pair, so "fine=a=b"
  // has the value "a=b". Surrounding quotes are stripped, but a quote or backslash inside the
  // value drops the pair.
  const std::vector<Case> cases = {
      {"a=1", {{"a", "1"}}},
      {"a=1; b=2;c=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"  orvane_session = ab12 ;", {{"orvane_session", "ab12"}}},
      {"q=\"quoted value\"", {{"q", "quoted value"}}},
      {"empty=; x=1", {{"empty", ""}, {"x", "1"}}},
      {"noequals; =novalue; bad name=1; ok=1", {{"ok", "1"}}},
      {"bad=a\\b; semi=\"a\"b\"; fine=a=b", {{"fine", "a=b"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCookieHeader(c.header), c.expected) << c.header;
}

TEST(CookieTest, FormatsSetCookieWithOnlyWhatIsAsked) {
  base::Time expiry = base::FromUnixMillis(784111777000);
  struct Case {
    Cookie cookie;
    std::string expected;
  };
  // The texts are compared whole, so they fix the order of the attributes too: Path before Domain,
  // Secure before SameSite. An attribute that is not set leaves no trace in the header.
  const std::vector<Case> cases = {
      {{.name = "a", .value = "1"}, "a=1"},
      {{.name = "orvane_session", .value = "ab", .expires = expiry, .http_only = true},
       "orvane_session=ab; Expires=Sun, 06 Nov 1994 08:49:37 GMT; HttpOnly"},
      {{.name = "gone", .value = "", .expires = base::FromUnixMillis(0), .http_only = true},
       "gone=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; HttpOnly"},
      {{.name = "s", .value = "v", .same_site = SameSite::kStrict}, "s=v; SameSite=Strict"},
      {{.name = "s", .value = "v", .same_site = SameSite::kNone, .secure = true}, "s=v; Secure; SameSite=None"},
      {{.name = "p", .value = "v", .path = "/", .domain = "example.org"}, "p=v; Path=/; Domain=example.org"},
  };
  for (const auto& c : cases) {
    auto header = FormatSetCookie(c.cookie);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(header) << c.expected;
    EXPECT_EQ(*header, c.expected);
  }
  // Each of these would break the syntax of the field if written as is. A semicolon in the value,
  // path or domain would start another attribute, and the CR LF would start another header line.
  // Formatting gives no header at all instead of escaping them.
  const std::vector<Cookie> refused = {
      {.name = "", .value = "v"},          {.name = "a b", .value = "v"},
      {.name = "a;b", .value = "v"},       {.name = "a", .value = "x; Domain=evil"},
      {.name = "a", .value = "x\r\ny: z"}, {.name = "a", .value = "sp ace"},
      {.name = "a", .value = "v", .path = "/;x"}, {.name = "a", .value = "v", .domain = "a;b"},
  };
  for (const auto& cookie : refused) EXPECT_FALSE(FormatSetCookie(cookie)) << cookie.name << "=" << cookie.value;
}

TEST(CookieTest, HTTPDatesAreInGMT) {
  // The 999 milliseconds must be cut off, not rounded: the expected text still says second 37.
  base::Time local = base::FromUnixMillis(784111777999);
  local.offset = 2 * 3600;  // shown in another zone: same instant
  EXPECT_EQ(FormatHTTPDate(local), "Sun, 06 Nov 1994 08:49:37 GMT");
  // 2000 is divisible by 400, so it is a leap year although it ends a century.
  EXPECT_EQ(FormatHTTPDate(base::FromUnixMillis(951782400000)), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST(TargetTest, SplitsAndDecodesRequestTargets) {
  struct Case {
    const char* target;
    const char* path;
    const char* query;
  };
  // The path is percent-decoded but the query is returned raw, to be decoded later by QueryParams.
  // A plus sign stays a plus in a path. The absolute form loses its scheme and host, and an empty
  // path then becomes "/".
  const std::vector<Case> cases = {
      {"/", "/", ""},
      {"/graphql", "/graphql", ""},
      {"/graphql/", "/graphql/", ""},
      {"/graphql?query=%7Bx%7D&a", "/graphql", "query=%7Bx%7D&a"},
      {"/a%20b/%2Fc", "/a b//c", ""},
      {"/a+b", "/a+b", ""},
      {"/?", "/", ""},
      {"http://host:17000/upload?x=1", "/upload", "x=1"},
      {"http://host", "/", ""},
      {"http://host?x", "/", "x"},
      {"*", "*", ""},
  };
  for (const auto& c : cases) {
    auto target = ParseTarget(c.target);
    ASSERT_TRUE(target) << c.target;
    EXPECT_EQ(target->path, c.path) << c.target;
    EXPECT_EQ(target->query, c.query) << c.target;
  }
  // Refused are an empty target, a path without its leading slash, escapes that are cut short or
  // not hexadecimal, and an absolute form with no scheme.
  for (const char* bad : {"", "graphql", "/%", "/%4", "/%zz", "://x/"}) EXPECT_FALSE(ParseTarget(bad)) << bad;
}

TEST(TargetTest, DecodesQueryParameters) {
  Request request;
  // Pairs are split before they are decoded, so "x%3Dy=z" gives the name "x=y" and the value "z".
  // Here a plus does mean a space, an undecodable escape is kept as written, and the empty piece
  // between the two ampersands is skipped.
  request.query = "query=%7B+me+%7D&variables=&flag&a=1&a=2&bad=%zz&&x%3Dy=z";
  EXPECT_EQ(request.QueryParams(), (Pairs{{"query", "{ me }"},
                                          {"variables", ""},
                                          {"flag", ""},
                                          {"a", "1"},
                                          {"a", "2"},
                                          {"bad", "%zz"},
                                          {"x=y", "z"}}));
}

TEST(RequestTest, FindsTheFirstCookieAndHeaderByName) {
  Request request;
  // The name appears twice on purpose: the lookup must return the earlier entry.
  request.cookies = {{"a", "1"}, {"orvane_session", "first"}, {"orvane_session", "second"}};
  request.headers.Add("Content-Type", "multipart/form-data; boundary=x");
  EXPECT_EQ(request.Cookie("orvane_session"), "first");
  EXPECT_FALSE(request.Cookie("A"));  // cookie names are case-sensitive
  EXPECT_EQ(request.Header("content-type"), "multipart/form-data; boundary=x");
}

TEST(RouterTest, ExactPathsFirstThenTheFallback) {
  // Makes a handler that writes its own name into the body, which tells the test which handler a
  // route led to. The inner lambda copies name because the parameter is gone once named returns.
  auto named = [](std::string name) { return [name](Request&, Response& response) { response.body = name; }; };
  Router router;
  EXPECT_FALSE(router.Find("/graphql"));
  router.Handle("/graphql", named("graphql"));
  router.HandleStreaming("/upload", named("upload"));
  // Without a fallback an unknown path finds nothing, even when other routes exist. Once the
  // fallback is set below, the same path succeeds.
  EXPECT_FALSE(router.Find("/"));
  router.HandleFallback(named("explorer"));
  struct Case {
    const char* path;
    const char* handler;
    bool streaming;
  };
  // Matching is exact: a trailing slash, another case or a longer path all lead to the fallback,
  // which is not a streaming route even below the streaming "/upload".
  const std::vector<Case> cases = {
      {"/graphql", "graphql", false}, {"/upload", "upload", true},    {"/", "explorer", false},
      {"/graphql/", "explorer", false}, {"/GRAPHQL", "explorer", false}, {"/upload/x", "explorer", false},
  };
  for (const auto& c : cases) {
    auto route = router.Find(c.path);
    ASSERT_TRUE(route) << c.path;
    Request request;
    Response response;
    (*route->handler)(request, response);
    EXPECT_EQ(response.body, c.handler) << c.path;
    EXPECT_EQ(route->streaming, c.streaming) << c.path;
  }
}

TEST(ResponseTest, PlainErrorReplacesTheBodyAndKeepsCookies) {
  Response response;
  response.body = "partial";
  ASSERT_TRUE(response.SetCookie({.name = "orvane_session", .value = "x"}));
  response.PlainError(401, "Unauthorized");
  EXPECT_EQ(response.status, 401);
  EXPECT_EQ(response.body, "Unauthorized\n");
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(response.headers.Get("Set-Cookie"), "orvane_session=x");
}

TEST(ResponseTest, SettingACookieAgainReplacesItsEarlierField) {
  Response response;
  ASSERT_TRUE(response.SetCookie({.name = "orvane_session", .value = "old"}));
  // This name begins with the other cookie's name, so replacing by a bare prefix of the field
  // would wrongly drop it.
  ASSERT_TRUE(response.SetCookie({.name = "orvane_session_extra", .value = "kept"}));
  ASSERT_TRUE(response.SetCookie({.name = "orvane_session", .value = ""}));
  auto cookies = response.headers.GetAll("Set-Cookie");
  ASSERT_EQ(cookies.size(), 2u);
  // The replaced cookie's old field is removed and the new one goes to the end, so the untouched
  // cookie now comes first.
  EXPECT_EQ(cookies[0], "orvane_session_extra=kept");
  EXPECT_EQ(cookies[1], "orvane_session=");
}

}  // namespace
}  // namespace http

namespace http::detail {
namespace {

namespace bhttp = boost::beast::http;

// What Beast's own serializer writes for the header of message.
std::string BeastHead(bhttp::response<bhttp::empty_body>& message) {
  bhttp::response_serializer<bhttp::empty_body> serializer(message);
  std::string out;
  boost::beast::error_code ec;
  // The serializer may hand out the header in several steps, so the loop runs until it reports the
  // whole header as consumed.
  while (!serializer.is_header_done()) {
    serializer.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
      size_t n = 0;
      for (auto buffer : boost::beast::buffers_range_ref(buffers)) {
        out.append(static_cast<const char*>(buffer.data()), buffer.size());
        n += buffer.size();
      }
      // Consuming exactly what was copied is what moves the serializer on; without it the same
      // buffers would come again and the loop would not end.
      serializer.consume(n);
    });
    // The error becomes the returned text, so the comparison in the test fails and shows the
    // reason.
    if (ec) return "error: " + ec.message();
  }
  return out;
}

TEST(HeadTextTest, IsWhatBeastWrites) {
  struct Case {
    const char* name;
    unsigned version;
    unsigned status;
    std::vector<std::pair<std::string, std::string>> fields;
    bool keep_alive;
    // Empty means that no Content-Length is set, which differs from a length of 0.
    std::optional<uint64_t> length;
  };
  const Case cases[] = {
      {"a JSON answer", 11, 200, {{"Content-Type", "application/json"}, {"Date", "Mon, 21 Dec 2026 19:00:00 GMT"}},
       true, 33},
      {"closing", 11, 503, {{"Retry-After", "1"}}, false, 24},
      {"HTTP/1.0 kept alive", 10, 200, {{"X-A", "b"}}, true, 0},
      {"HTTP/1.0 closing", 10, 404, {}, false, 19},
      {"no body", 11, 204, {{"set-cookie", "a=1; HttpOnly"}, {"Set-Cookie", "b=2"}}, true, std::nullopt},
      {"not modified", 11, 304, {}, false, std::nullopt},
      {"a status without a reason", 11, 299, {{"X-Empty", ""}}, true, 5},
      {"the largest status", 11, 999, {}, true, 1},
      {"odd names kept as sent", 11, 413, {{"x-lower", "v"}, {"X-MiXeD", "w v"}}, false, 100000000},
  };
  for (const Case& c : cases) {
    bhttp::response<bhttp::empty_body> message;
    message.version(c.version);
    message.result(c.status);
    // insert adds a field beside one of the same name, where set would replace it; the row with
    // two cookies needs both.
    for (const auto& [name, value] : c.fields) message.insert(name, value);
    // This must follow version(), because Beast picks the Connection field by version: 1.1 needs
    // one only to close, 1.0 only to stay open.
    message.keep_alive(c.keep_alive);
    if (c.length) message.content_length(*c.length);
    EXPECT_EQ(HeadText(message.base()), BeastHead(message)) << c.name;
  }
}

}  // namespace
}  // namespace http::detail
