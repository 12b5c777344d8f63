// The explorer page: the in-browser GraphQL IDE, served on "/" and on every
// path without a route of its own.
#pragma once

#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace taldex::server {

// The fixed HTML of the page. It loads GraphiQL 0.10.2, React 15.5.4, ReactDOM
// 15.5.4 and the fetch polyfill whatwg-fetch 1.1.0 from a public CDN, pinned by
// their integrity hashes, and gives the IDE a fetcher that POSTs to "/graphql".
extern const std::string_view kExplorerPage;

// GET: 200 with the page as "text/html; charset=utf-8". Any other method,
// HEAD included: 405 "method not allowed".
void ServeExplorer(http::Request& request, http::Response& response);

}  // namespace taldex::server
