// The Transport of the command-line tools, on libcurl: one kept-alive
// connection, an in-memory cookie store, and bounded waits and answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "client/transport.h"

namespace taldex::client {

// Connecting to the server may take this long; past it the call fails.
inline constexpr std::chrono::milliseconds kConnectTimeout{10'000};
// One request, from connecting to the answer's last byte, may take this long
// (a batch of posts on a busy server); past it the call fails and the tools
// stop, so that a rerun continues where the server got to.
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};
// Answers larger than this are refused (a log with its posts is the largest
// answer the tools read: a log of 100,000 posts is some 30 MiB).
inline constexpr size_t kMaxAnswerBytes = 256 * 1024 * 1024;

struct HttpLimits {
  std::chrono::milliseconds connect = kConnectTimeout;
  std::chrono::milliseconds request = kRequestTimeout;
  size_t max_answer_bytes = kMaxAnswerBytes;
};

// The GraphQL endpoint of a server's URL: "http://host:17000" and
// "http://host:17000/" give "http://host:17000/graphql"; a URL that ends in
// "/graphql" stays as it is. Fails for anything but an http or https URL with
// a host: `the server URL "X" is not an http:// or https:// URL`.
base::Result<std::string> GraphQLEndpoint(std::string_view server_url);

class CurlTransport final : public Transport {
 public:
  // Fails only when libcurl cannot make a handle.
  static base::Result<std::unique_ptr<CurlTransport>> New(const std::string& endpoint, HttpLimits limits = {});
  ~CurlTransport() override;

  // Fails with libcurl's text (connection refused, a time-out), or with "the
  // server's answer is larger than N bytes".
  base::Result<HttpAnswer> Post(std::string_view body) override;

  struct State;  // the libcurl handle and the answer buffer

 private:
  explicit CurlTransport(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace taldex::client
