/*
 * Sends signed requests to an S3 store with libcurl, one blocking transfer per Perform call. A
 * request method checks its arguments, describes the request as an Exchange and passes it to
 * Client::Impl::Perform, which leases a curl handle, signs the headers, sets the handle up and
 * runs it. While it runs, the curl callbacks share one TransferState: they move the bodies,
 * collect the headers and record in stopped why they gave up. Perform turns a broken transfer into
 * an error but returns any HTTP status as a Response, so the callers decide what a 404 or 500
 * means. Concurrent calls share just the options and the handle pool.
 */
#include "s3/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "s3/error.h"
#include "s3/handle_pool.h"
#include "s3/sigv4.h"

namespace s3 {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr size_t kMaxIdleHandles = 16;
// Error bodies are short; a failure answer is kept up to this size.
constexpr size_t kMaxErrorBody = 64 * 1024;
// A successful answer kept in memory (Request) may not be larger than this.
constexpr size_t kMaxAnswerBody = 1024 * 1024;
// A transfer in which no byte moves for kStallLimit is given up (see
// Progress), as is a connection (TLS handshake included) not made within it:
// a store that stopped answering fails a request after kStallLimit. libcurl's
// own low-speed check stays as a backstop; it averages over a few seconds, so
// it alone would give up some seconds later. It also fires on a body reader
// that is slow itself (a client sending slowly), which is told apart
// (kSlowContents).
long LowSpeedSeconds(std::chrono::seconds stall_limit) {
  // The result must exceed the stall limit, so that Progress gives up first. A limit of 30 gives
  // 30 + 10 = 40; for a limit of 2 the third rounds down to 0, and the second term makes it 3.
  return static_cast<long>(std::max<int64_t>(stall_limit.count() + stall_limit.count() / 3, stall_limit.count() + 1));
}
// Larger reads than curl's 64 KiB default cut the calls per upload; memory stays bounded by it.
constexpr long kUploadBufferBytes = 512 * 1024;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char may hold for bytes above 127.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ValidPort(std::string_view port) {
  // Five digits at most keep std::stoi below from overflowing; "99999" gets that far and fails the
  // range check instead.
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

// "name", "name:port", "[v6]" or "[v6]:port"; names of letters, digits, "-", "." and "_".
bool ValidHost(std::string_view host) {
  // What follows the name or the closing bracket: empty, or a colon and the port. "store:7443"
  // leaves ":7443".
  std::string_view rest;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    // A close of 1 means "[]", an empty address.
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view address = host.substr(1, close - 1);
    if (!std::all_of(address.begin(), address.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }))
      return false;
    // "[::1]:7443" leaves ":7443"; "[::1]x" leaves "x", which the last check refuses because it
    // does not start with a colon.
    rest = host.substr(close + 1);
  } else {
    const size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty()) return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; }))
      return false;
    // Without a colon, substr(npos) would throw std::out_of_range, so that case gets an empty
    // view.
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  if (rest.empty()) return true;
  // A bare trailing colon, as in "store:", hands ValidPort an empty text and is refused.
  return rest.front() == ':' && ValidPort(rest.substr(1));
}

// A line break in a name or value would end the header and start another one; a NUL would cut the
// line short, since HeaderList::Add passes it to curl as a C string.
bool ValidHeaderText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The current time in UTC in the basic ISO 8601 form that Signature Version 4 wants. gmtime_r
// fills a local tm, so concurrent requests do not share a buffer as they would with gmtime.
std::string AmzDate() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

base::Error Canceled() { return base::Error(base::kContextCanceled); }

// One request: what is sent and where the answer goes.
struct Exchange {
  std::string method;
  // Goes into both the signature and the URL as it stands, so it must be encoded exactly once,
  // before it is put here.
  std::string path;  // encoded, "/bucket/key"
  // Not encoded yet: Perform runs the pairs through CanonicalQuery for the URL and gives the same
  // pairs to the signer.
  Pairs query = {};
  Pairs headers = {};  // beyond the ones every request carries
  bool no_body = false;  // HEAD
  // Upload body (PUT and others with a body).
  const BodyReader* reader = nullptr;
  // Must be set together with reader; it becomes the Content-Length and the number of bytes
  // ReadBody asks the reader for.
  int64_t upload_size = -1;
  // Where a successful answer's body goes; null keeps it in Response::body.
  const BodyWriter* writer = nullptr;
};

struct Response {
  // Filled in by Perform once the transfer has succeeded; during the transfer WriteBody asks the
  // curl handle instead.
  long status = 0;
  Pairs headers;
  // Stays empty when a writer took the successful answer. The text of a failure answer is kept
  // here even if a writer was given.
  std::string body;
};

// The state that the curl callbacks of one transfer share.
struct TransferState {
  // The handle and the pointers below are borrowed; they must stay valid until curl_easy_perform
  // returns.
  CURL* handle = nullptr;
  const base::Context* ctx = nullptr;
  const BodyReader* reader = nullptr;
  // Bytes the reader still owes; total minus remaining is what it has delivered so far.
  int64_t remaining = 0;
  int64_t total = 0;
  const BodyWriter* writer = nullptr;
  Response response;
  // Set by a callback that stopped the transfer; it wins over curl's own code.
  std::optional<base::Error> stopped;
  // The bytes moved so far each way, and when they last moved (or the body
  // reader last returned: time spent waiting for the caller's bytes is not the store's).
  curl_off_t uploaded = 0;
  curl_off_t downloaded = 0;
  // Starts when the state is made, so time spent connecting counts towards the stall limit too.
  std::chrono::steady_clock::time_point last_moved = std::chrono::steady_clock::now();
  std::chrono::seconds stall_limit = kStallLimit;
};

base::Error Stalled(std::chrono::seconds stall_limit) {
  return base::Error(kTimedOut, fmt::format("the object store stopped answering (nothing moved for {} s)",
                                            stall_limit.count()));
}

// Curl's read callback: returns the number of bytes put into the buffer, 0 for the end of the
// body, or the abort code. On an abort the reason goes into stopped first, because curl's own code
// would not tell it.
size_t ReadBody(char* buffer, size_t size, size_t count, void* data) {
  auto* state = static_cast<TransferState*>(data);
  if (state->ctx->Done()) {
    state->stopped = Canceled();
    return CURL_READFUNC_ABORT;
  }
  // The reader is not called again once the declared size is reached, and not at all for an empty
  // body.
  if (state->remaining == 0) return 0;
  // Caps the request at the declared size: with 100 bytes left and a 512 KiB buffer, the reader is
  // offered 100 bytes.
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size * count), state->remaining));
  base::Result<size_t> got = (*state->reader)(std::span<char>(buffer, want));
  // Taken after the reader returns, so a reader that blocked for a minute does not make Progress
  // report a stalled store.
  state->last_moved = std::chrono::steady_clock::now();
  if (!got) {
    state->stopped = got.error();
    return CURL_READFUNC_ABORT;
  }
  // Bytes are still owed at this point, so 0 means the contents ended early. Going on would send
  // less than the announced Content-Length.
  if (*got == 0 || *got > want) {
    // With a total of 100 and 40 remaining, the error says "ended after 60 of 100 bytes".
    const int64_t sent = state->total - state->remaining;
    state->stopped = base::Error(*got == 0 ? fmt::format("the contents ended after {} of {} bytes", sent, state->total)
                                           : std::string("the contents reader wrote past its buffer"));
    return CURL_READFUNC_ABORT;
  }
  state->remaining -= static_cast<int64_t>(*got);
  return *got;
}

// Curl's write callback. Returning anything but the full length makes curl fail the transfer, so
// the refusing paths set stopped and return 0.
size_t WriteBody(char* bytes, size_t size, size_t count, void* data) {
  auto* state = static_cast<TransferState*>(data);
  const size_t length = size * count;
  long status = 0;
  // The headers come before the body, so the status is already known here. That keeps the text of
  // an error answer out of the caller's writer.
  curl_easy_getinfo(state->handle, CURLINFO_RESPONSE_CODE, &status);
  const bool success = status >= 200 && status < 300;
  if (success && state->writer) {
    base::Status written = (*state->writer)(std::string_view(bytes, length));
    if (!written) {
      state->stopped = written.error();
      return 0;
    }
    return length;
  }
  std::string& body = state->response.body;
  // Checked before appending, so the body never grows past the limit; an answer of exactly
  // kMaxAnswerBody bytes still passes.
  if (success && body.size() + length > kMaxAnswerBody) {
    state->stopped = base::Error(fmt::format("the store's answer is larger than {} bytes", kMaxAnswerBody));
    return 0;
  }
  // A failure answer only needs its first part, where the error code is.
  const size_t room = success ? length : kMaxErrorBody - std::min(kMaxErrorBody, body.size());
  // With 60 KiB of an error text held and 16 KiB arriving, room is 4 KiB. The rest is dropped, yet
  // the full length is returned so that the transfer runs to its end and the HTTP status can be
  // reported.
  body.append(bytes, std::min(room, length));
  return length;
}

// Curl calls this once per complete header line, and takes any return value other than the full
// size as a failure, so skipped lines return it too.
size_t ReadHeader(char* bytes, size_t size, size_t count, void* data) {
  auto* state = static_cast<TransferState*>(data);
  std::string_view line(bytes, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // A new status line (after "100 Continue") starts the headers afresh.
  if (line.starts_with("HTTP/")) {
    state->response.headers.clear();
    return size * count;
  }
  const size_t colon = line.find(':');
  // The blank line that ends the headers has no colon and is skipped here.
  if (colon == std::string_view::npos) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // Names are lowered because HTTP header names ignore case and ObjectInfo::Header compares
  // exactly. A repeated header gives one pair per occurrence, in order.
  state->response.headers.emplace_back(Lower(line.substr(0, colon)), std::string(value));
  return size * count;
}

// A nonzero return makes curl abort the transfer. The stall check compares the byte counters with
// those of the previous call; ReadBody also moves last_moved, so a call that finds no new bytes
// may still be within the limit.
int Progress(void* data, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* state = static_cast<TransferState*>(data);
  if (state->ctx->Done()) {
    state->stopped = Canceled();
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  if (downloaded != state->downloaded || uploaded != state->uploaded) {
    state->downloaded = downloaded;
    state->uploaded = uploaded;
    state->last_moved = now;
  } else if (now - state->last_moved >= state->stall_limit) {
    state->stopped = Stalled(state->stall_limit);
    return 1;
  }
  return 0;
}

// Owns the curl_slist. Curl does not copy a list set with CURLOPT_HTTPHEADER, so this object must
// outlive curl_easy_perform.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  // The source is emptied so that the list is freed once; freeing a null list does nothing.
  HeaderList(HeaderList&& other) noexcept : list(other.list) { other.list = nullptr; }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  HeaderList& operator=(HeaderList&&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// Starts with a slash, so Perform can append it directly to the host.
std::string ObjectPath(const std::string& bucket, const std::string& key) {
  return "/" + UriEncode(bucket, false) + "/" + EncodePath(key);
}

}  // namespace

// An empty result means either a missing header or an empty value. Callers must pass the name in
// lower case, as the stored names are.
std::string ObjectInfo::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return "";
}

namespace {

// The headers every request carries, signed, then the extra ones of the exchange.
HeaderList SignedHeaders(const ClientOptions& options, const Exchange& exchange, const std::string& payload_hash) {
  // Read once and used for both the X-Amz-Date header and the signature: two readings could fall
  // in different seconds and the signature would not match.
  const std::string amz_date = AmzDate();
  SigningInput signing{exchange.method, exchange.path, exchange.query, {}, payload_hash};
  signing.headers = {{"Host", options.host}, {"X-Amz-Date", amz_date}, {"X-Amz-Content-Sha256", payload_hash}};
  for (const auto& header : exchange.headers) signing.headers.push_back(header);
  const Signature signature =
      Sign(signing, Credentials{options.access_key, options.secret_key}, options.region, "s3", amz_date);
  HeaderList headers;
  // Sends the very list that was signed, so the signed and the sent headers cannot drift apart.
  // Authorization follows separately, as it is the result of the signing.
  for (const auto& [name, value] : signing.headers) headers.Add(name + ": " + value);
  headers.Add("Authorization: " + signature.authorization);
  return headers;
}

// HTTPS only, certificates always verified, no redirects, bounded connects and stalls.
void SetTransport(CURL* handle, const ClientOptions& options, const std::string& url, char* error_text) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect answer therefore comes back as its 3xx status, which the callers treat as an error.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Curl would otherwise fold the dot segments, and the path sent would differ from the path
  // signed.
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);  // keys may hold "." and ".." segments
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    // The bundle replaces the system's store: no directory of system CAs beside it.
    curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Keeps libcurl from using signals for its timeouts, which is needed when several threads run
  // transfers.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.stall_limit.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds(options.stall_limit));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "taldex-s3");
  // Curl keeps the pointer and writes here during the transfer, so the buffer must hold
  // CURL_ERROR_SIZE bytes and outlive it.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
}

void SetCallbacks(CURL* handle, TransferState* state) {
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, state);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, state);
  // The progress callback runs at least once a second, also while nothing moves: cancellation is seen there.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, state);
}

// Picks one of three shapes: no body, a streamed upload, or a plain request. A plain GET sets
// nothing, so it relies on the leased handle carrying no method or upload option from an earlier
// request.
void SetMethodAndBody(CURL* handle, const Exchange& exchange, TransferState* state) {
  if (exchange.no_body) {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (exchange.reader) {
    state->reader = exchange.reader;
    state->remaining = state->total = exchange.upload_size;
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(exchange.upload_size));
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(handle, CURLOPT_READDATA, state);
    // CURLOPT_UPLOAD makes curl send PUT; for other methods this replaces just the word in the
    // request line, and the upload goes on as before.
    if (exchange.method != "PUT") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
  } else if (exchange.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
  }
}

}  // namespace

// The options are set in Client::New and only read afterwards, so concurrent Perform calls need no
// lock for them.
struct Client::Impl {
  ClientOptions options;
  HandlePool pool{kMaxIdleHandles};

  base::Result<Response> Perform(const base::Context& ctx, const Exchange& exchange);
};

base::Result<Response> Client::Impl::Perform(const base::Context& ctx, const Exchange& exchange) {
  if (ctx.Done()) return base::Fail(Canceled());
  // The lease holds the handle until Perform returns, so no other request can use it in the
  // meantime.
  HandlePool::Lease lease = pool.Acquire();
  CURL* handle = lease.get();
  if (handle == nullptr) return base::Fail("cannot make a curl handle");

  // A streamed body cannot be hashed before it is sent, so it is signed as unsigned payload; a
  // request without a reader is signed with the hash of an empty body.
  const std::string payload_hash(exchange.reader ? kUnsignedPayload : kEmptyPayloadHash);
  const HeaderList headers = SignedHeaders(options, exchange, payload_hash);
  std::string url = "https://" + options.host + exchange.path;
  const std::string query = CanonicalQuery(exchange.query);
  if (!query.empty()) url += "?" + query;

  TransferState state;
  state.handle = handle;
  state.ctx = &ctx;
  state.writer = exchange.writer;
  state.stall_limit = options.stall_limit;
  // Zeroed so that an empty text below means curl wrote no description, and the general text for
  // the code is used instead.
  char error_text[CURL_ERROR_SIZE] = {0};
  SetTransport(handle, options, url, error_text);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  SetCallbacks(handle, &state);
  SetMethodAndBody(handle, exchange, &state);

  const CURLcode code = curl_easy_perform(handle);
  // Checked first: after a callback stopped the transfer, code names just the abort, while stopped
  // holds the real cause.
  if (state.stopped) return base::Fail(std::move(*state.stopped));
  if (code == CURLE_ABORTED_BY_CALLBACK && ctx.Done()) return base::Fail(Canceled());
  const std::string reason = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code);
  // The connect timeout and the low-speed check both end here. With a 30 s limit, an upload whose
  // reader returned 5 s ago gives kSlowContents; a connection that was never made still has
  // last_moved from before the transfer and gives kTimedOut.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // The low-speed check counts the time spent waiting for the body reader
    // too; the store stalled only when no byte, and no answer of the reader,
    // moved for the stall limit.
    if (state.reader != nullptr && std::chrono::steady_clock::now() - state.last_moved < options.stall_limit)
      return base::Fail(base::Error(kSlowContents, fmt::format("the contents came too slowly for the object store ({})", reason)));
    return base::Fail(base::Error(kTimedOut, fmt::format("the object store stopped answering ({})", reason)));
  }
  if (code != CURLE_OK) return base::Fail(reason);
  // Reached for error statuses too, since curl counts a 404 as a completed transfer; callers must
  // test Success.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &state.response.status);
  return std::move(state.response);
}

namespace {

bool Success(const Response& response) { return response.status >= 200 && response.status < 300; }

// Run before a path is built: without a key the path would name no object, and a delete would be
// aimed at the bucket.
base::Status CheckKey(const std::string& bucket, const std::string& key) {
  if (bucket.empty()) return base::Fail("empty bucket name");
  if (key.empty()) return base::Fail("empty object key");
  return base::Ok();
}

}  // namespace

base::Result<std::shared_ptr<Client>> Client::New(ClientOptions options) {
  static std::once_flag curl_ready;
  static CURLcode curl_init = CURLE_OK;
  // libcurl's global setup runs once per process, even when several threads make clients. Its
  // result stays in a static, so after a failure every later New fails the same way.
  std::call_once(curl_ready, [] { curl_init = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (curl_init != CURLE_OK) return base::Fail(std::string("cannot start libcurl: ") + curl_easy_strerror(curl_init));
  // The host is pasted into the URL and the Host header without escaping, so characters such as
  // "/" or "@" must be refused here.
  if (!ValidHost(options.host))
    return base::Fail(fmt::format("invalid object store host \"{}\": expected a host name or address, and an optional port", options.host));
  if (options.access_key.empty() || options.secret_key.empty())
    return base::Fail("object store access key and secret key must both be set");
  if (!ValidHeaderText(options.access_key) || !ValidHeaderText(options.region) || options.region.empty())
    return base::Fail("invalid object store access key or region");
  if (!options.ca_file.empty()) {
    // Opened just to report an unreadable bundle now rather than at the first request; its
    // contents are not parsed here.
    std::FILE* file = std::fopen(options.ca_file.c_str(), "r");
    if (file == nullptr)
      return base::Fail(fmt::format("cannot read the CA bundle \"{}\": {}", options.ca_file, std::strerror(errno)));
    std::fclose(file);
  }
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<Client>(new Client(std::move(impl)));
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete; in the header the unique_ptr could not destroy it.
Client::~Client() = default;

// The reference is valid for as long as the client lives.
const std::string& Client::host() const { return impl_->options.host; }

base::Result<bool> Client::HeadBucket(const base::Context& ctx, const std::string& bucket) const {
  if (bucket.empty()) return base::Fail("empty bucket name");
  Exchange head{.method = "HEAD", .path = "/" + UriEncode(bucket, false), .no_body = true};
  base::Result<Response> response = impl_->Perform(ctx, head);
  if (!response) return base::Fail(response.error());
  if (Success(*response)) return true;
  if (response->status == 404) return false;
  // A HEAD answer has no body to say why; the same question as a GET gets the store's own words.
  Exchange list{.method = "GET", .path = head.path, .query = {{"max-keys", "0"}}};
  // Costs a second round trip, taken when the HEAD gave neither success nor 404. If this request
  // fails, succeeds after all or brings no error text, the status of the HEAD is reported alone.
  base::Result<Response> detail = impl_->Perform(ctx, list);
  if (detail && !Success(*detail) && !ErrorTextFromBody(detail->body).empty())
    return base::Fail(StatusError(response->status, detail->body).message());
  return base::Fail(StatusError(response->status, ""));
}

base::Status Client::PutObject(const base::Context& ctx, const std::string& bucket, const std::string& key,
                               BodyReader reader, int64_t size, const PutOptions& options) const {
  if (base::Status checked = CheckKey(bucket, key); !checked) return checked;
  if (size < 0) return base::Fail(fmt::format("invalid object size {}", size));
  if (!reader) return base::Fail("no contents reader");
  // The exchange borrows reader, which is this call's own copy and lives until Perform has
  // returned. A size of 0 is valid and stores an empty object.
  Exchange put{.method = "PUT", .path = ObjectPath(bucket, key), .reader = &reader, .upload_size = size};
  if (!options.content_type.empty()) put.headers.emplace_back("Content-Type", options.content_type);
  for (const auto& header : options.headers) put.headers.push_back(header);
  // Runs after Content-Type was added, so that value is checked as well. A colon in a name would
  // move the split between name and value. The error shows the name but not the value.
  for (const auto& [name, value] : put.headers)
    if (name.empty() || !ValidHeaderText(name) || !ValidHeaderText(value) || name.find(':') != std::string::npos)
      return base::Fail(fmt::format("invalid request header \"{}\"", name));
  base::Result<Response> response = impl_->Perform(ctx, put);
  if (!response) return base::Fail(response.error());
  if (!Success(*response)) return base::Fail(StatusError(response->status, response->body));
  return base::Ok();
}

base::Result<ObjectInfo> Client::HeadObject(const base::Context& ctx, const std::string& bucket,
                                            const std::string& key) const {
  if (base::Status checked = CheckKey(bucket, key); !checked) return base::Fail(checked.error());
  Exchange head{.method = "HEAD", .path = ObjectPath(bucket, key), .no_body = true};
  base::Result<Response> response = impl_->Perform(ctx, head);
  if (!response) return base::Fail(response.error());
  if (!Success(*response)) return base::Fail(StatusError(response->status, response->body));
  ObjectInfo info;
  info.headers = std::move(response->headers);
  // Read through info.Header, so the headers must have been moved into info first.
  const std::string length = info.Header("content-length");
  try {
    // A missing Content-Length counts as size 0. std::stoll throws when the text does not start
    // with a number or the number overflows, and both become the error below.
    info.size = length.empty() ? 0 : std::stoll(length);
  } catch (const std::exception&) {
    return base::Fail(fmt::format("the store sent an invalid Content-Length \"{}\"", length));
  }
  info.content_type = info.Header("content-type");
  info.etag = info.Header("etag");
  return info;
}

base::Status Client::GetObject(const base::Context& ctx, const std::string& bucket, const std::string& key,
                               const BodyWriter& writer) const {
  if (base::Status checked = CheckKey(bucket, key); !checked) return checked;
  // The writer gets bytes of a 2xx answer as they arrive, so if the transfer breaks midway it has
  // already taken a part; on an error the caller must treat what was written as incomplete.
  Exchange get{.method = "GET", .path = ObjectPath(bucket, key), .writer = &writer};
  base::Result<Response> response = impl_->Perform(ctx, get);
  if (!response) return base::Fail(response.error());
  if (!Success(*response)) return base::Fail(StatusError(response->status, response->body));
  return base::Ok();
}

base::Status Client::DeleteObject(const base::Context& ctx, const std::string& bucket, const std::string& key) const {
  if (base::Status checked = CheckKey(bucket, key); !checked) return checked;
  Exchange remove{.method = "DELETE", .path = ObjectPath(bucket, key)};
  base::Result<Response> response = impl_->Perform(ctx, remove);
  if (!response) return base::Fail(response.error());
  if (!Success(*response)) return base::Fail(StatusError(response->status, response->body));
  return base::Ok();
}

base::Result<std::string> Client::Request(const base::Context& ctx, const std::string& method,
                                          const std::string& bucket, const std::string& key, const Pairs& query,
                                          std::string_view body) const {
  if (bucket.empty()) return base::Fail("empty bucket name");
  // The method goes into the request line and the signature as given, so spaces, line breaks and
  // lower case are refused.
  if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return base::Fail(fmt::format("invalid request method \"{}\"", method));
  // Shared with the reader by reference and advanced on every call: a 10-byte body read through a
  // 4-byte buffer comes out as 4, 4 and 2 bytes.
  size_t offset = 0;
  BodyReader reader = [&](std::span<char> buffer) -> base::Result<size_t> {
    const size_t n = std::min(buffer.size(), body.size() - offset);
    std::copy_n(body.data() + offset, n, buffer.data());
    offset += n;
    return n;
  };
  Exchange exchange{.method = method,
                    .path = key.empty() ? "/" + UriEncode(bucket, false) : ObjectPath(bucket, key),
                    .query = query};
  // PUT and POST get the reader even for an empty body, so that they go out as uploads with a
  // Content-Length of 0; a DELETE or GET without a body does not.
  if (!body.empty() || method == "PUT" || method == "POST") {
    exchange.reader = &reader;
    exchange.upload_size = static_cast<int64_t>(body.size());
  }
  base::Result<Response> response = impl_->Perform(ctx, exchange);
  if (!response) return base::Fail(response.error());
  if (!Success(*response)) return base::Fail(StatusError(response->status, response->body));
  return std::move(response->body);
}

}  // namespace s3
