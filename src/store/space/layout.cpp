/*
 * Joins strings into object paths, keys and URLs, neither checking nor escaping the parts.
 */
#include "store/space/layout.h"

#include <fmt/format.h>

namespace taldex::store {

std::string ObjectPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string ObjectKey(const std::string& root, const std::string& path) { return root + "/" + path; }

// The closing "/" lets a path follow directly: root "r" and path "f/n" end in "/r/f/n", matching
// ObjectKey.
std::string PublicURLPrefix(const std::string& bucket, const std::string& host, const std::string& root) {
  return fmt::format("https://{}.{}/{}/", bucket, host, root);
}

s3::PutOptions UploadOptions(const std::string& content_type) {
  return {.content_type = content_type, .headers = {{"x-amz-acl", "public-read"}}};
}

}  // namespace taldex::store
