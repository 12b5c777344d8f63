/*
 * Keeps the process's connection to one bucket and runs checks, uploads and removals against it.
 * ConnectSpace builds a complete Space and puts it in place under space_mutex; the operations take
 * a shared_ptr to it through Current and then work without the lock, so a slow network call holds
 * up no other caller there. Uploads that failed are cleaned up directly or, after a time-out,
 * through one background queue.
 */
#include "store/space/space.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "base/task.h"
#include "s3/client.h"
#include "store/space/layout.h"

namespace taldex::store {
namespace {

// What ConnectSpace keeps; replaced whole, never changed in place.
struct Space {
  std::shared_ptr<s3::Client> client;
  std::string bucket;
  std::string root;
  int64_t max_size = 0;
  std::string url_prefix;
};

std::mutex space_mutex;
std::shared_ptr<const Space> space;

// Null until ConnectSpace has succeeded, so callers test the result before using it. The returned
// pointer keeps its Space and client alive even if a later connect replaces them.
std::shared_ptr<const Space> Current() {
  std::lock_guard lock(space_mutex);
  return space;
}

const base::ErrorKind kNotConnected{"object store not connected"};

}  // namespace

base::Status CheckBucket(const base::Context& ctx) {
  const std::shared_ptr<const Space> current = Current();
  if (!current) return base::Fail(kNotConnected);
  auto exists = current->client->HeadBucket(ctx, current->bucket);
  if (!exists) return base::Fail(exists.error());
  // An error above means the question got no usable answer; a value of false means the store
  // answered and the bucket is missing.
  if (!*exists) return base::Fail(kBucketNotFound);
  return base::Ok();
}

base::Status ConnectSpace(const std::string& host, const std::string& access_key, const std::string& secret_key,
                          const std::string& bucket, int64_t max_size, const std::string& root,
                          const std::string& ca_bundle, const std::string& region) {
  auto client = s3::Client::New({.host = host,
                                 .access_key = access_key,
                                 .secret_key = secret_key,
                                 .region = region.empty() ? std::string(kDefaultRegion) : region,
                                 .ca_file = ca_bundle});
  if (!client) return base::Fail(client.error());
  auto exists = (*client)->HeadBucket(base::Context(), bucket);
  if (!exists) return base::Fail(exists.error());
  if (!*exists) return base::Fail(kBucketNotFound);

  auto connected = std::make_shared<Space>();
  connected->client = std::move(*client);
  connected->bucket = bucket;
  connected->root = root;
  connected->max_size = max_size;
  connected->url_prefix = PublicURLPrefix(bucket, host, root);
  // Taken only now, after the bucket check has passed, so that no reader waits on the network and
  // a failed connect leaves the earlier Space in place.
  std::lock_guard lock(space_mutex);
  space = std::move(connected);
  return base::Ok();
}

base::Result<std::string> UploadFile(const base::Context& ctx, const std::string& folder, const std::string& name,
                                     const std::string& content_type, ContentReader reader, int64_t size) {
  // For folder "a", name "b.txt" and root "r" the path is "a/b.txt" and the key "r/a/b.txt". The
  // path is what callers get back, because the prefix in URLFromPath already holds the root.
  const std::string path = ObjectPath(folder, name);
  const std::shared_ptr<const Space> current = Current();
  if (!current) return base::Fail(kNotConnected);
  // With max_size 100, a size of 100 passes and 101 fails. A negative size passes this test when
  // max_size is zero or more, and is refused by the next one.
  if (size > current->max_size) return base::Fail(kFileTooBig);
  if (size < 0) return base::Fail(fmt::format("invalid file size {}", size));

  const std::string key = ObjectKey(current->root, path);
  const s3::Client& client = *current->client;
  auto put = client.PutObject(ctx, current->bucket, key, std::move(reader), size, UploadOptions(content_type));
  if (!put) return base::Fail(put.error());
  // The metadata itself is not needed; reading it confirms that the object is there.
  auto info = client.HeadObject(ctx, current->bucket, key);
  if (!info) return base::Fail(info.error());
  return path;
}

base::Status RemoveFile(const std::string& folder, const std::string& name) {
  const std::shared_ptr<const Space> current = Current();
  if (!current) return base::Fail(kNotConnected);
  // Uses a context of its own, so cancelling the upload that is being cleaned up does not cancel
  // the removal.
  return current->client->DeleteObject(base::Context(), current->bucket,
                                       ObjectKey(current->root, ObjectPath(folder, name)));
}

namespace {

base::SerialQueue& Removals() {
  static base::SerialQueue* queue = new base::SerialQueue(kMaxWaitingRemovals);  // outlives its tasks at exit
  return *queue;
}

}  // namespace

// The queued task captures folder and name by value, since the caller's strings may be gone by the
// time it runs.
void RemoveFailedUpload(const std::string& folder, const std::string& name, const base::Error& failure) {
  if (!failure.Is(s3::kTimedOut)) {
    (void)RemoveFile(folder, name);
    return;
  }
  (void)Removals().TryPost([folder, name] { (void)RemoveFile(folder, name); });
}

void WaitRemovalsIdleForTesting() { Removals().WaitIdle(); }

std::string URLFromPath(const std::string& path) {
  const std::shared_ptr<const Space> current = Current();
  return (current ? current->url_prefix : std::string()) + path;
}

}  // namespace taldex::store
