// The tools' HTTP client against a small HTTP server in the test: the body
// and header it sends, the session cookie it keeps, and its limits: a slow
// server, a huge answer, a closed port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "client/curl_transport.h"
#include "client/graphql.h"
#include "http/server.h"

namespace taldex::client {
namespace {

// Holds the server for as long as a test needs it; when it goes out of scope the server goes with
// it, which NamesAClosedPort relies on.
struct Running {
  std::unique_ptr<http::Server> server;
  std::string endpoint;
};

Running Start(http::Router router) {
  Running running;
  running.server = std::make_unique<http::Server>(std::move(router), http::ServerOptions{{}, 1, 4});
  // Port 0 lets the system pick a free port, so tests do not collide with each other or with a
  // running server. The real number is known after Listen, which is why the endpoint is put
  // together further down.
  auto listening = running.server->Listen("127.0.0.1:0");
  // An EXPECT, because the fatal ASSERT macros return without a value and cannot be used in a
  // function that returns something.
  EXPECT_TRUE(listening) << listening.error().message();
  running.server->Start();
  running.endpoint = "http://127.0.0.1:" + std::to_string(running.server->port()) + "/graphql";
  return running;
}

TEST(GraphQLEndpoint, AddsThePathToAServerURL) {
  struct Case {
    const char* url;
    const char* want;
  };
  // A slash at the end is not doubled, a path that already ends in /graphql is kept, and another
  // path such as /api gets /graphql added behind it.
  const Case accepted[] = {
      {"http://localhost:17000", "http://localhost:17000/graphql"},
      {"http://localhost:17000/", "http://localhost:17000/graphql"},
      {"https://archive.example.org/graphql", "https://archive.example.org/graphql"},
      {"http://127.0.0.1:17000/api", "http://127.0.0.1:17000/api/graphql"},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.url);
    auto endpoint = GraphQLEndpoint(c.url);
    ASSERT_TRUE(endpoint) << endpoint.error().message();
    EXPECT_EQ(*endpoint, c.want);
  }
  // Besides other schemes and a missing host, the list has URLs with a user and password, a query
  // or a fragment. They are refused with the same message, which quotes the input, even when it is
  // empty.
  for (const char* url : {"localhost:17000", "ftp://archive.example.org", "http://", "file:///etc/passwd",
                          "http://user:pw@host/", "http://host/?query=1", "", "http://host/#x"}) {
    SCOPED_TRACE(url);
    auto endpoint = GraphQLEndpoint(url);
    ASSERT_FALSE(endpoint);
    EXPECT_EQ(endpoint.error().message(), "the server URL \"" + std::string(url) + "\" is not an http:// or https:// URL");
  }
}

TEST(CurlTransport, PostsJSONAndCarriesTheSessionCookie) {
  // The handler runs on a thread of the server while the test reads the lists, so both sides take
  // this mutex. It and the lists are declared before the server, which is therefore destroyed
  // first and cannot call a handler whose captures are gone.
  std::mutex mutex;
  std::vector<std::string> cookies;
  std::vector<std::string> bodies;
  std::vector<std::string> types;
  http::Router router;
  router.Handle("/graphql", [&](http::Request& request, http::Response& response) {
    std::lock_guard lock(mutex);
    cookies.push_back(request.Cookie("orvane_session").value_or("(none)"));
    bodies.push_back(request.body);
    types.emplace_back(request.Header("Content-Type").value_or(""));
    // The request was added to the list just above, so a size of 1 means the first one. Later
    // answers do not set the cookie again, and the client has to remember it by itself.
    if (bodies.size() == 1) {
      ASSERT_TRUE(response.SetCookie({.name = "orvane_session", .value = "ab12", .http_only = true,
                                      .same_site = http::SameSite::kLax}));
    }
    response.SetContentType("application/json");
    response.body = R"({"data":{"n":1}})";
  });
  Running running = Start(std::move(router));
  auto transport = CurlTransport::New(running.endpoint);
  ASSERT_TRUE(transport) << transport.error().message();
  for (int i = 0; i < 3; ++i) {
    auto answer = (*transport)->Post(R"({"query":"{ n }"})");
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->content_type, "application/json");
    EXPECT_EQ(answer->body, R"({"data":{"n":1}})");
  }
  // Declared after the server, so at the end of the test the lock is released before the server is
  // destroyed.
  std::lock_guard lock(mutex);
  // The first request has no cookie yet, and the next two carry the value from the first answer.
  EXPECT_EQ(cookies, (std::vector<std::string>{"(none)", "ab12", "ab12"}));
  EXPECT_EQ(bodies, (std::vector<std::string>(3, R"({"query":"{ n }"})")));
  EXPECT_EQ(types, (std::vector<std::string>(3, "application/json")));
  EXPECT_EQ(running.server->open_connections(), 1u) << "one kept-alive connection for all requests";
}

TEST(CurlTransport, GivesUpOnASlowServerAndRefusesAHugeAnswer) {
  // Lets the test end the slow handler early. It is atomic because the handler reads it on another
  // thread.
  std::atomic<bool> release{false};
  http::Router router;
  router.Handle("/graphql", [&](http::Request& request, http::Response& response) {
    if (request.body == "slow") {
      // Waits at most 200 times 10 ms, so 2 seconds. That is well beyond the client's limit of 200
      // ms, yet bounded, so the handler ends even if it is never released.
      for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // "huge" gets 4096 bytes against a limit of 1024, and the other bodies get 10.
    response.body = std::string(request.body == "huge" ? 4096 : 10, 'x');
  });
  Running running = Start(std::move(router));
  auto transport = CurlTransport::New(running.endpoint, {.connect = std::chrono::milliseconds(1000),
                                                        .request = std::chrono::milliseconds(200),
                                                        .max_answer_bytes = 1024});
  ASSERT_TRUE(transport);
  auto slow = (*transport)->Post("slow");
  // Set as soon as the client has given up and before the checks, so that a failing check cannot
  // leave the handler waiting for its full time.
  release = true;
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().message().find("timed out"), std::string::npos) << slow.error().message();

  auto huge = (*transport)->Post("huge");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(), "the server's answer is larger than 1024 bytes");

  // Uses the same transport after a timeout and after an answer that was cut off, so neither may
  // leave anything behind that spoils the next request.
  auto small = (*transport)->Post("small");
  ASSERT_TRUE(small) << "the transport recovers after a refused answer: " << small.error().message();
  EXPECT_EQ(small->body, std::string(10, 'x'));
}

TEST(CurlTransport, NamesAClosedPort) {
  // Declared outside the block so that the number outlives the server. The server is destroyed at
  // the closing brace, and what remains is a port that was just in use and now has no listener.
  uint16_t port = 0;
  {
    Running running = Start(http::Router());
    port = running.server->port();
  }
  auto transport = CurlTransport::New("http://127.0.0.1:" + std::to_string(port) + "/graphql");
  ASSERT_TRUE(transport);
  auto answer = (*transport)->Post("{}");
  ASSERT_FALSE(answer);
  // Leaves out the first letter so that both "Connect" and "connect" match, as the wording comes
  // from the HTTP library.
  EXPECT_NE(answer.error().message().find("onnect"), std::string::npos) << answer.error().message();
}

TEST(RunGraphQL, ReadsDataAndErrorsAndRefusesWhatIsNoGraphQLAnswer) {
  http::Router router;
  router.Handle("/graphql", [](http::Request& request, http::Response& response) {
    // The branches look for a word in the request body, which contains the query, so a test picks
    // its answer through the query text. "{ log }" holds none of the four words and falls through
    // to the last branch.
    if (request.body.find("bad") != std::string::npos) {
      response.PlainError(400, "unexpected end of input");
    } else if (request.body.find("html") != std::string::npos) {
      response.SetContentType("text/html");
      response.body = "<html>proxy error</html>";
    } else if (request.body.find("proxy") != std::string::npos) {
      response.status = 502;
      response.body = "Bad Gateway\nmore";
    } else if (request.body.find("long") != std::string::npos) {
      response.status = 503;
      response.body = std::string(5000, 'x');
    } else {
      response.SetContentType("application/json");
      // Errors and data arrive together, as GraphQL allows. The path mixes names with a list
      // index, which is a number in JSON.
      response.body = R"({"errors":[{"message":"not found","path":["log",0,"posts"]}],"data":{"log":null}})";
    }
  });
  Running running = Start(std::move(router));
  auto transport = CurlTransport::New(running.endpoint);
  ASSERT_TRUE(transport);

  // Succeeds although the answer lists an error: RunGraphQL fails when there is no GraphQL answer
  // to read, and leaves it to the caller to look at the errors.
  auto answer = RunGraphQL(**transport, "{ log }", {});
  ASSERT_TRUE(answer) << answer.error().message();
  ASSERT_EQ(answer->errors.size(), 1u);
  EXPECT_EQ(answer->errors[0].message, "not found");
  // The index 0 comes out as the text "0", so that a path is a plain list of strings.
  EXPECT_EQ(answer->errors[0].path, (std::vector<std::string>{"log", "0", "posts"}));
  EXPECT_TRUE(answer->data.as_object().at("log").is_null());

  auto bad = RunGraphQL(**transport, "bad", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "the server answered with HTTP status 400: unexpected end of input");
  auto proxy = RunGraphQL(**transport, "proxy", {});
  ASSERT_FALSE(proxy);
  // The body was "Bad Gateway", a line feed and "more". The message keeps the first line, so an
  // error stays on one line.
  EXPECT_EQ(proxy.error().message(), "the server answered with HTTP status 502: Bad Gateway");
  auto long_page = RunGraphQL(**transport, "long", {});
  ASSERT_FALSE(long_page);
  // Of the 5000 characters the first 200 are kept, and the ellipsis shows that there was more.
  EXPECT_EQ(long_page.error().message(), "the server answered with HTTP status 503: " + std::string(200, 'x') + "…")
      << "a long answer is cut to a screenful";
  auto html = RunGraphQL(**transport, "html", {});
  ASSERT_FALSE(html);
  // The handler sets no error status here, so the body itself has to give it away as something
  // other than a GraphQL answer.
  EXPECT_EQ(html.error().message(), "the server's answer is not a GraphQL answer");
}

}  // namespace
}  // namespace taldex::client
