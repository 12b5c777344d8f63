/*
 * Probes a wiki with one read-only query through a fresh ApiClient. The content of the answer is
 * not looked at, so an API error object sent as JSON also counts as reachable.
 */
#include <boost/url/parse.hpp>

#include <array>
#include <exception>

#include "wikilogin/api_client.h"
#include "wikilogin/wikilogin.h"

namespace taldex::wikilogin {

base::Status Reachable(const std::string& url, Limits limits) {
  if (auto parsed = boost::urls::parse_uri(url); !parsed) {
    return base::Fail("Invalid wiki URL: " + parsed.error().message());
  }
  // Turns exceptions from here on, such as a failed allocation, into an error Status.
  try {
    auto client = ApiClient::New(url, limits);
    if (!client) return std::unexpected(std::move(client.error()));
    const std::array<FormField, 3> query{{{"action", "query"}, {"meta", "siteinfo"}, {"format", "json"}}};
    auto answer = client->Post(query);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return base::Ok();
  } catch (const std::exception& failure) {
    return base::Fail(failure.what());
  }
}

}  // namespace taldex::wikilogin
