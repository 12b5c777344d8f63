/*
 * Sends JSON bodies by HTTP POST through one libcurl handle that is set up once and reused, which
 * keeps its cookies and connection between calls. New prepares libcurl and the handle, and Post
 * then changes only the body and collects the answer through WriteAnswer. The buffer, the flags
 * and the error text live in the shared State, so calls on one transport must not overlap.
 */
#include "client/curl_transport.h"

#include <boost/url/parse.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>

namespace taldex::client {
namespace {

constexpr const char* kUserAgent = "taldex-client/1.0";

// libcurl's global set-up must not race with the first handle; do it once.
bool InitCurl() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Must stay at one address once configured: libcurl keeps raw pointers to this struct, to its
// error buffer and to the header list. Holding it by unique_ptr ensures that even when the
// transport's pointer moves.
struct CurlTransport::State {
  std::unique_ptr<CURL, CurlDeleter> handle;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  HttpLimits limits;
  std::string body;
  bool too_large = false;
  char error[CURL_ERROR_SIZE] = {};
};

namespace {

// libcurl calls this once per piece of the answer, so the limit is checked against the running
// total. An answer of exactly the limit is accepted.
size_t WriteAnswer(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<CurlTransport::State*>(user);
  const size_t bytes = size * count;
  if (state->body.size() + bytes > state->limits.max_answer_bytes) {
    state->too_large = true;
    return 0;  // makes libcurl stop the transfer
  }
  state->body.append(data, bytes);
  return bytes;
}

// The chain stops at the first option libcurl refuses, and New then fails. With redirects off, a
// 3xx answer reaches the caller with its own status.
bool Configure(CurlTransport::State& state, const std::string& endpoint) {
  CURL* h = state.handle.get();
  state.headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!state.headers) return false;
  return curl_easy_setopt(h, CURLOPT_URL, endpoint.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         // An empty file name turns on the cookie engine with an empty, in-memory store.
         curl_easy_setopt(h, CURLOPT_COOKIEFILE, "") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(state.limits.connect.count())) ==
             CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(state.limits.request.count())) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_HTTPHEADER, state.headers.get()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state.error) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteAnswer) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_WRITEDATA, &state) == CURLE_OK;
}

}  // namespace

base::Result<std::string> GraphQLEndpoint(std::string_view server_url) {
  const auto refused = [&] {
    return base::Fail(fmt::format("the server URL \"{}\" is not an http:// or https:// URL", server_url));
  };
  auto url = boost::urls::parse_absolute_uri(server_url);
  // A query or fragment is refused because the path is appended to the end of the text below.
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty() || url->has_query() ||
      url->has_fragment() || url->has_userinfo()) {
    return refused();
  }
  std::string endpoint(server_url);
  if (endpoint.ends_with("/graphql")) return endpoint;
  if (!endpoint.ends_with('/')) endpoint += '/';
  return endpoint + "graphql";
}

CurlTransport::CurlTransport(std::unique_ptr<State> state) : state_(std::move(state)) {}
CurlTransport::~CurlTransport() = default;

base::Result<std::unique_ptr<CurlTransport>> CurlTransport::New(const std::string& endpoint, HttpLimits limits) {
  if (!InitCurl()) return base::Fail("could not set up the HTTP client");
  auto state = std::make_unique<State>();
  state->limits = limits;
  state->handle.reset(curl_easy_init());
  if (!state->handle || !Configure(*state, endpoint)) return base::Fail("could not set up the HTTP client");
  // The constructor is private, which make_unique cannot reach.
  return std::unique_ptr<CurlTransport>(new CurlTransport(std::move(state)));
}

base::Result<HttpAnswer> CurlTransport::Post(std::string_view body) {
  State& state = *state_;
  CURL* h = state.handle.get();
  // Clears what an earlier call left behind, above all after a failed one, which does not reach
  // the end of this method.
  state.body.clear();
  state.too_large = false;
  state.error[0] = '\0';
  // The size is given explicitly because a string_view need not end in a zero byte. libcurl does
  // not copy the data set by CURLOPT_POSTFIELDS, so body must stay valid until the transfer ends.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  const CURLcode code = curl_easy_perform(h);
  // The body (a password, at login) must not outlive the call inside the handle.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  // Checked before the code, since a transfer stopped by WriteAnswer also ends in an error, whose
  // text would hide the real cause.
  if (state.too_large) {
    return base::Fail(fmt::format("the server's answer is larger than {} bytes", state.limits.max_answer_bytes));
  }
  if (code != CURLE_OK) return base::Fail(state.error[0] ? std::string(state.error) : curl_easy_strerror(code));

  HttpAnswer answer;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  // The string belongs to the handle, so it is copied into the answer.
  const char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) answer.content_type = type;
  answer.body = std::move(state.body);
  // A moved-from string has unspecified contents; this makes it empty again.
  state.body = std::string();
  return answer;
}

}  // namespace taldex::client
