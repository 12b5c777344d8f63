// The upload endpoint on "/upload": one file per request, sent as a
// multipart/form-data body with the file in the form field "file", stored
// through the file model, answered with the new record as JSON.
//
// Answers (errors as plain text, with "X-Content-Type-Options: nosniff" and a
// line feed after the message):
//   200  the record as JSON: id, time (RFC 3339, local offset), kind, public,
//        name, mimeType, size, author, url (left out when empty)
//   403  "Uploads are taken only from pages of this server": the request
//        names an Origin (a browser's page) whose host and port are not
//        those of its Host field; checked first, before the session
//   401  "Unauthorized": nobody logged in, or the user lacks "file.upload"
//   400  "No file provided": no file part in the field "file"
//   500  "Internal (1): " and the reason the body is not a usable form
//   500  "Internal (2): " and the reason the file could not be stored; a file
//        larger than the largest accepted size is refused ("File is too big")
//        as soon as it passes that size, without reading the rest of it
//   500  "Internal (3): " and the reason the record could not be encoded
//
// The HTTP layer answers some requests before or instead of the endpoint
// (http/server.h): 503 when every upload thread is busy and the queue is
// full, 400 for a body shorter than its Content-Length, 408 for one that
// stops arriving or outlasts the 10-minute deadline of an upload.
//
// Any method is served. The body streams: a file is held in memory up to
// 16 KiB, beyond that in an unlinked temporary file that goes when the request
// ends, and reaches the object store from there. A client that goes away
// cancels the transfer.
#pragma once

#include <cstdint>
#include <string>

#include "http/request.h"
#include "http/response.h"
#include "http/router.h"

namespace taldex::server {

struct UploadOptions {
  // The largest accepted file in bytes (the object store's "maxSize"); 0 or
  // less accepts only empty files.
  int64_t max_size = 0;
  // Where temporary files go; empty: $TMPDIR, else /tmp.
  std::string temp_dir = {};
  // Bytes of a file held in memory; larger files go to a temporary file, and
  // reach the object store while they still arrive when their size is known
  // ahead (see early_upload.h).
  size_t memory_bytes = 16 * 1024;
};

void ServeUpload(const UploadOptions& options, http::Request& request, http::Response& response);

// Registers the endpoint on "/upload" as a streamed route, with the largest
// accepted size of the configuration.
void RegisterUpload(http::Router& router);

}  // namespace taldex::server
