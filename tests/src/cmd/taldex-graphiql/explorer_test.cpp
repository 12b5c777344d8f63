// The explorer page handler.
#include "explorer.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace taldex::server {
namespace {

// Calls the page handler directly with a hand-made request and checks the response it fills in, so
// no server or socket takes part. The tests cover the answer to GET, the packages the page
// constant names, and the refusal of other methods.
TEST(ExplorerTest, GetServesThePage) {
  http::Request request;
  request.method = "GET";
  http::Response response;
  ServeExplorer(request, response);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(response.body, kExplorerPage);
  EXPECT_NE(response.body.find(R"(<div id="graphiql">Loading...</div>)"), std::string::npos);
  EXPECT_NE(response.body.find(R"(fetch("/graphql")"), std::string::npos);
  EXPECT_NE(response.body.find(R"(credentials: "include")"), std::string::npos);
}

TEST(ExplorerTest, LoadsPinnedPackagesFromTheCDN) {
  // Each asset as <package>@<version>/<file>, with an integrity hash.
  std::regex asset(R"re((?:src|href)="https://cdn\.jsdelivr\.net/npm/([a-z-]+)@([0-9.]+)/([^"]+)"\s+integrity="sha384-[A-Za-z0-9+/=]{64}" crossorigin="anonymous")re");
  std::set<std::string> found;
  // This copy must outlive the loop: the iterators and their matches point into it instead of
  // holding text of their own.
  std::string page(kExplorerPage);
  // An expected asset whose tag lacks the hash or the crossorigin attribute does not match, so it
  // is missing from the set and the comparison fails.
  for (auto it = std::sregex_iterator(page.begin(), page.end(), asset); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1].str() + "@" + (*it)[2].str() + "/" + (*it)[3].str());
  EXPECT_EQ(found, (std::set<std::string>{"graphiql@0.10.2/graphiql.css", "graphiql@0.10.2/graphiql.min.js",
                                          "react@15.5.4/dist/react.min.js", "react-dom@15.5.4/dist/react-dom.min.js",
                                          "whatwg-fetch@1.1.0/fetch.js"}));
}

TEST(ExplorerTest, OtherMethodsAreNotAllowed) {
  // The lower-case "get" is refused too, which pins the method comparison as case-sensitive.
  for (const char* method : {"HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "get"}) {
    http::Request request;
    request.method = method;
    http::Response response;
    ServeExplorer(request, response);
    EXPECT_EQ(response.status, 405) << method;
    EXPECT_EQ(response.body, "method not allowed\n") << method;
    EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; charset=utf-8") << method;
  }
}

}  // namespace
}  // namespace taldex::server
