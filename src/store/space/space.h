// The object store of the archive: one bucket of an S3-compatible store over
// HTTPS, where uploaded file contents live, publicly readable under their URL.
//
// ConnectSpace is called once at start-up (by the store's Init); the other
// operations use the state it keeps and are safe for concurrent use. An object
// is addressed by a path "folder/name"; its key in the bucket is the root, "/",
// and the path, and its public URL is "https://<bucket>.<host>/<root>/" followed
// by the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/context.h"
#include "base/result.h"

namespace taldex::store {

// Fills the buffer with the next bytes of the contents and returns how many it
// wrote; 0 means the contents ended. An error stops the upload.
using ContentReader = std::function<base::Result<size_t>(std::span<char> buffer)>;

// ConnectSpace: the store answers that the bucket does not exist.
inline constexpr base::ErrorKind kBucketNotFound{"Bucket not found"};
// UploadFile: the contents are larger than the configured largest size.
inline constexpr base::ErrorKind kFileTooBig{"File is too big"};

// Connects the object store at host ("name" or "name:port", no scheme, no path;
// always HTTPS) with the access and secret key, checks that the bucket exists
// ("Bucket not found" when it does not), and keeps client, bucket, root, the
// largest accepted upload size in bytes and the public URL prefix
// "https://<bucket>.<host>/<root>/". ca_bundle names a PEM file of certificate
// authorities to trust instead of the system's trust store; empty means the
// system's. TLS certificates are always verified. region is the one requests
// are signed for; empty means kDefaultRegion. When any step fails, nothing is
// kept (a previous connection stays as it was) and the error is returned; its
// text never holds the secret key.
inline constexpr const char* kDefaultRegion = "us-east-1";
base::Status ConnectSpace(const std::string& host, const std::string& access_key, const std::string& secret_key,
                          const std::string& bucket, int64_t max_size, const std::string& root,
                          const std::string& ca_bundle, const std::string& region = "");

// Stores size bytes read from reader as the object folder/name (key root + "/" +
// folder + "/" + name), publicly readable, with the given content type, and then
// reads the object's metadata back to confirm it is there. Returns the path
// "folder/name" (without the root).
// Fails with kFileTooBig ("File is too big") before anything is sent when size
// exceeds the largest accepted size (a size equal to it is accepted). The
// transfer stops when ctx is cancelled ("context canceled"). The contents are
// streamed, never held in memory as a whole; a reader that ends before size
// bytes fails the upload. Other failures carry the store's own error text.
base::Result<std::string> UploadFile(const base::Context& ctx, const std::string& folder, const std::string& name,
                                     const std::string& content_type, ContentReader reader, int64_t size);

// Removes the object folder/name. Removing an object that does not exist
// succeeds (S3 stores answer so). Returns the store's error otherwise.
// Before ConnectSpace succeeded, UploadFile and RemoveFile fail with
// "object store not connected".
base::Status RemoveFile(const std::string& folder, const std::string& name);

// Removes what a failed upload may have left as folder/name (some stores keep
// the part of a broken-off body). After a time-out (s3::kTimedOut) the store is
// not answering, so the removal goes to the background instead of making the
// caller wait as long again; at most kMaxWaitingRemovals wait there, beyond
// that the rest stays (under an ID nothing refers to). Errors are dropped.
inline constexpr size_t kMaxWaitingRemovals = 1024;
void RemoveFailedUpload(const std::string& folder, const std::string& name, const base::Error& failure);
// For tests: waits until no background removal waits or runs.
void WaitRemovalsIdleForTesting();

// Whether the store answers for the bucket now (for a readiness check): fails
// with kBucketNotFound, the store's error, "object store not connected" before
// ConnectSpace, or "context canceled" once ctx is.
base::Status CheckBucket(const base::Context& ctx);

// The public URL of a path that UploadFile returned: the URL prefix followed by
// the path, nothing added or escaped (before ConnectSpace, the path alone).
std::string URLFromPath(const std::string& path);

}  // namespace taldex::store
