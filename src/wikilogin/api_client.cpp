/*
 * Sends form POSTs over one reused libcurl handle and parses each answer as JSON. New sets the
 * options that stay the same for the life of the handle; Post adds the form and header, runs the
 * transfer, takes both off again and then sorts out failures. During the transfer WriteAnswer
 * collects the body in the State that all of them share, so calls on one client must not overlap.
 */
#include "wikilogin/api_client.h"

#include <boost/json/parse.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>
#include <string_view>

namespace taldex::wikilogin {
namespace {

constexpr const char* kUserAgent = "taldex-wikilogin/1.0";

// libcurl's global set-up is not safe to race with the first handle; do it once.
bool InitCurl() {
  // A second caller waits in call_once until the first is through, so ok is read only after it is
  // set. A failed set-up is remembered, not tried again.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

// Lives on the heap because the handle keeps raw pointers to it and to error; its address must
// stay the same when the ApiClient is moved.
struct ApiClient::State {
  std::unique_ptr<CURL, CurlDeleter> handle;
  std::string body;
  bool too_large = false;
  char error[CURL_ERROR_SIZE] = {};
};

namespace {

size_t WriteAnswer(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<ApiClient::State*>(user);
  size_t bytes = size * count;
  // Tested before appending, so body never grows past the limit: with 1,048,000 bytes held, a
  // chunk of 576 still fits and one of 577 is refused.
  if (state->body.size() + bytes > kMaxAnswerBytes) {
    state->too_large = true;
    return 0;  // makes libcurl stop the transfer
  }
  state->body.append(data, bytes);
  return bytes;
}

bool Configure(ApiClient::State& state, const std::string& url, Limits limits) {
  CURL* h = state.handle.get();
  return curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         // An empty file name turns on the cookie engine with an empty, in-memory store.
         curl_easy_setopt(h, CURLOPT_COOKIEFILE, "") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count())) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.call.count())) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state.error) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteAnswer) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_WRITEDATA, &state) == CURLE_OK;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

ApiClient::ApiClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, since unique_ptr must be able to delete it.
ApiClient::ApiClient(ApiClient&&) noexcept = default;
ApiClient& ApiClient::operator=(ApiClient&&) noexcept = default;
ApiClient::~ApiClient() = default;

base::Result<ApiClient> ApiClient::New(const std::string& url, Limits limits) {
  if (!InitCurl()) return base::Fail("Could not set up the HTTP client");
  auto state = std::make_unique<State>();
  state->handle.reset(curl_easy_init());
  if (!state->handle || !Configure(*state, url, limits)) return base::Fail("Could not set up the HTTP client");
  return ApiClient(std::move(state));
}

base::Result<boost::json::value> ApiClient::Post(std::span<const FormField> fields) {
  // A moved-from client has no state, so Post may be called only on one that still owns it.
  State& state = *state_;
  CURL* h = state.handle.get();
  const std::string form = FormEncode(fields);
  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
  // The previous call's leftovers must go first, or the new answer would be appended to the old
  // one and an old error text could be reported.
  state.body.clear();
  state.too_large = false;
  state.error[0] = '\0';
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  // libcurl keeps just the pointer, so form has to live until the transfer ends.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());

  const CURLcode code = curl_easy_perform(h);
  // The form (with the password) must not outlive the call inside the handle.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  // The header list is freed on return, so the handle must not keep pointing at it.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  // Comes before the test of code, because the stopped transfer also ends in a libcurl error,
  // whose text would hide the real cause.
  if (state.too_large) return base::Fail(fmt::format("The wiki's answer is larger than {} bytes", kMaxAnswerBytes));
  if (code != CURLE_OK) return base::Fail(state.error[0] ? std::string(state.error) : curl_easy_strerror(code));

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  boost::system::error_code error;
  // Parsed whatever the status is: a 500 with a JSON body is returned as an answer, and the status
  // counts only when parsing fails.
  boost::json::value answer = boost::json::parse(state.body, error);
  if (!error) return answer;
  if (status < 200 || status > 299) return base::Fail(fmt::format("The wiki answered with HTTP status {}", status));
  return base::Fail(error.message());
}

}  // namespace taldex::wikilogin
