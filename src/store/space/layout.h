// Where objects of the archive lie in the bucket and how they are reached:
// the pure rules behind the object store operations.
#pragma once

#include <string>

#include "s3/client.h"

namespace taldex::store {

// The path of an object as callers know it: folder, "/", name.
std::string ObjectPath(const std::string& folder, const std::string& name);
// The object's key in the bucket: root, "/", path (an empty root gives a key
// beginning with "/").
std::string ObjectKey(const std::string& root, const std::string& path);
// The public URL prefix "https://<bucket>.<host>/<root>/": the bucket is the
// first label of the host name and the root the first segment of the path.
std::string PublicURLPrefix(const std::string& bucket, const std::string& host, const std::string& root);
// How an upload is stored: its content type, publicly readable.
s3::PutOptions UploadOptions(const std::string& content_type);

}  // namespace taldex::store
