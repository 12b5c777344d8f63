#include "explorer.h"

namespace taldex::server {

// Scripts and the style sheet come from the CDN with Subresource Integrity:
// the browser refuses a file whose bytes differ from the released package's,
// so a tampered CDN cannot run its own code on this origin.
//
// The fetcher reads the answer as text: GraphiQL gets the parsed JSON, or the
// raw text when the server answered something else (an error page, say).
const std::string_view kExplorerPage = R"html(<!DOCTYPE html>
<html>
<head>
  <meta charset="utf-8">
  <title>GraphiQL</title>
  <style>
    html, body { height: 100%; margin: 0; overflow: hidden; width: 100%; }
    #graphiql { height: 100vh; }
  </style>
  <link rel="stylesheet" href="https://cdn.jsdelivr.net/npm/graphiql@0.10.2/graphiql.css"
        integrity="sha384-xSUHWlOrflz4CbLeSxDf+FsX16qvzg3oUOgftPIbzNU2miZAevMbVUqTwj3dB4Yt" crossorigin="anonymous">
</head>
<body>
  <div id="graphiql">Loading...</div>
  <script src="https://cdn.jsdelivr.net/npm/whatwg-fetch@1.1.0/fetch.js"
          integrity="sha384-rBa25/y7x07Xpoz2y3FezGOCFNmuFapx8ceEX6WG0oq7vDacxLJCToCWKpZKc0qk" crossorigin="anonymous"></script>
  <script src="https://cdn.jsdelivr.net/npm/react@15.5.4/dist/react.min.js"
          integrity="sha384-KCcQxCQ8452utAL7RLSTRhVOu2NCK0vDgKZqCyrLy0C5SCpfQjRAEVSgX4za/YxS" crossorigin="anonymous"></script>
  <script src="https://cdn.jsdelivr.net/npm/react-dom@15.5.4/dist/react-dom.min.js"
          integrity="sha384-d8hqiei6HreseO9KevV2qxPvkooFt9eYg37RlKphV7e+rhqd/Ga/NNhKH2DcK5uj" crossorigin="anonymous"></script>
  <script src="https://cdn.jsdelivr.net/npm/graphiql@0.10.2/graphiql.min.js"
          integrity="sha384-YbwBHI/KNiVcOy7Rmd8z9MXewn8FIeP6dBpoCfl2Ejw9L8EcE1hxjakUANpUAQTJ" crossorigin="anonymous"></script>
  <script>
    function graphQLFetcher(graphQLParams) {
      return fetch("/graphql", {
        method: "post",
        headers: {
          "Accept": "application/json",
          "Content-Type": "application/json"
        },
        body: JSON.stringify(graphQLParams),
        credentials: "include"
      }).then(function (response) {
        return response.text();
      }).then(function (responseBody) {
        try {
          return JSON.parse(responseBody);
        } catch (error) {
          return responseBody;
        }
      });
    }

    ReactDOM.render(
      React.createElement(GraphiQL, {fetcher: graphQLFetcher}),
      document.getElementById("graphiql")
    );
  </script>
</body>
</html>
)html";

void ServeExplorer(http::Request& request, http::Response& response) {
  if (request.method != "GET") return response.PlainError(405, "method not allowed");
  response.SetContentType("text/html; charset=utf-8");
  response.body.assign(kExplorerPage);
}

}  // namespace taldex::server
