// A client of an S3-compatible object store over HTTPS (libcurl), signing every
// request with AWS Signature Version 4.
//
// The client is bound to one host ("name" or "name:port") and always speaks
// HTTPS with certificate verification; requests are path-style
// (https://host/bucket/key). Object bodies stream through caller-supplied
// readers and writers and are never held in memory as a whole. A Client is safe
// for concurrent use; it keeps a small pool of curl handles, so connections to
// the store are reused.
//
// Error texts carry what the store said: "<Code>: <Message>" from its XML error
// body, "HTTP status <n>" when it sent none, or libcurl's description of a
// transport failure. They never carry the secret key.
//
//   auto client = s3::Client::New({.host = "127.0.0.1:7443", .access_key = a, .secret_key = s});
//   auto found = (*client)->HeadBucket(ctx, "taldex");          // Result<bool>
//   auto put = (*client)->PutObject(ctx, "taldex", "rp/files/F1", reader, size,
//                                   {.content_type = "image/png", .headers = {{"x-amz-acl", "public-read"}}});
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace s3 {

// The store answered 404: no such bucket or key (the message holds the store's words).
inline constexpr base::ErrorKind kNotFound{"not found"};
// The store did not answer: no connection within kStallLimit, or a transfer
// in which no byte moved for that long while the body reader was not waiting
// ("the object store stopped answering (...)").
inline constexpr base::ErrorKind kTimedOut{"the object store stopped answering"};
inline constexpr std::chrono::seconds kStallLimit{30};
// An upload whose body reader was the slow side: libcurl's low-speed check
// (under 1 byte/s for the stall limit and a third more, 40 s) fired although
// the store took every byte it was given. The contents may be whole by now
// (a client that sent slowly), so another try from where they are kept may
// well get through ("the contents came too slowly for the object store (...)").
inline constexpr base::ErrorKind kSlowContents{"the contents came too slowly for the object store"};

// Fills the buffer with the next bytes of a body and returns how many it wrote;
// 0 means the body ended. An error stops the transfer.
using BodyReader = std::function<base::Result<size_t>(std::span<char> buffer)>;
// Takes the next bytes of a downloaded body; an error stops the transfer.
using BodyWriter = std::function<base::Status(std::string_view bytes)>;

struct ClientOptions {
  // "name" or "name:port" (IPv6 as "[addr]:port"); no scheme, no path.
  std::string host = {};
  std::string access_key = {};
  std::string secret_key = {};
  std::string region = "us-east-1";
  // PEM file of certificate authorities to trust instead of the system's
  // store (which it replaces); empty means the system's store.
  std::string ca_file = {};
  // No connection, or no byte moved, for this long: kTimedOut. Tests shrink it.
  std::chrono::seconds stall_limit = kStallLimit;
};

struct PutOptions {
  // Sent as Content-Type when not empty.
  std::string content_type = {};
  // Extra request headers, all signed (for example {"x-amz-acl", "public-read"}).
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// What HeadObject reports of a stored object.
struct ObjectInfo {
  int64_t size = 0;
  std::string content_type;
  std::string etag;
  // The response headers, names in lower case, in the order received.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (lower case), or empty.
  std::string Header(std::string_view name) const;
};

class Client {
 public:
  // Checks the options (a host of the allowed form, both keys present) and
  // makes a client. Nothing is sent yet.
  static base::Result<std::shared_ptr<Client>> New(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // True when the bucket exists and the keys may use it, false on 404; any
  // other answer is an error.
  base::Result<bool> HeadBucket(const base::Context& ctx, const std::string& bucket) const;

  // Stores size bytes from reader under key. The body streams with a
  // Content-Length of size and an unsigned payload (the TLS channel protects
  // it); a reader that ends early or fails stops the upload with an error. A
  // cancelled ctx stops the transfer with "context canceled".
  base::Status PutObject(const base::Context& ctx, const std::string& bucket, const std::string& key,
                         BodyReader reader, int64_t size, const PutOptions& options = {}) const;

  // The object's metadata; kNotFound when it does not exist.
  base::Result<ObjectInfo> HeadObject(const base::Context& ctx, const std::string& bucket, const std::string& key) const;

  // Streams the object's contents to writer; kNotFound when it does not exist.
  base::Status GetObject(const base::Context& ctx, const std::string& bucket, const std::string& key,
                         const BodyWriter& writer) const;

  // Removes the object; S3 stores answer success for a key that does not exist.
  base::Status DeleteObject(const base::Context& ctx, const std::string& bucket, const std::string& key) const;

  // Sends a signed request with a small body and returns the answer's body, up
  // to 1 MiB (for sub-resources such as "?acl" and listings). query holds
  // decoded names and values; an empty key addresses the bucket.
  base::Result<std::string> Request(const base::Context& ctx, const std::string& method, const std::string& bucket,
                                    const std::string& key,
                                    const std::vector<std::pair<std::string, std::string>>& query = {},
                                    std::string_view body = {}) const;

  const std::string& host() const;

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace s3
