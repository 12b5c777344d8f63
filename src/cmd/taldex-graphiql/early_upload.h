// Sending an upload to the object store while it still arrives.
//
// A PUT needs the size first, and a multipart part tells its size only at its
// end. But a request with a Content-Length whose file is the last part, as
// browsers and curl send them, ends in the close delimiter
// ("\r\n--" boundary "--\r\n"), so the file's size is the length, minus the
// offset where its contents begin, minus that delimiter. EarlyUpload starts
// the upload with that size as soon as the contents begin and feeds it from
// the file as it arrives. The last byte goes out only once the whole form has
// been read and the file had that size; then the record is written.
//
// A form that turns out otherwise gives the early upload up, and the caller
// uploads from the temporary file as usual; so does a PUT the store refuses
// or breaks off, which a second try may well get through, and one whose
// contents came too slowly (a slow client: the file may be whole by now). A
// transfer given up is broken off short of its last byte, so the store never
// makes an object of it; what a store may have kept of it is removed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/result.h"
#include "http/multipart.h"
#include "model/file/file.h"

namespace taldex::server {

class EarlyUpload {
 public:
  // ctx and author as for file::Upload; files of max_size or less, more than
  // min_size bytes, are sent early.
  EarlyUpload(base::Context ctx, std::string author, int64_t max_size, uint64_t min_size);
  ~EarlyUpload();  // an upload still running is broken off and awaited
  EarlyUpload(const EarlyUpload&) = delete;
  EarlyUpload& operator=(const EarlyUpload&) = delete;

  // The size a file must have when it begins at offset of a body of the given
  // length with the given boundary and is the last part.
  static std::optional<uint64_t> SizeAhead(std::optional<uint64_t> content_length, size_t boundary_length,
                                           uint64_t offset);

  // Starts the upload of a file whose size is known ahead, unless it is too
  // small to gain, too big or of a refused type (the usual way answers those).
  void Begin(const http::PartHeader& header, uint64_t size, std::shared_ptr<http::ArrivingFile> file);

  // The form was read (form_ok) or failed. Returns the upload's outcome when
  // it counts: the form was read and the file had the size announced, and the
  // upload went through or failed for a reason a second try would meet again
  // (the store stopped answering, the client went away, the record could not
  // be written). Returns none when no upload was begun, it was given up, the
  // store refused or broke off the PUT, or the contents came too slowly for
  // the store (s3::kSlowContents); the caller then goes the usual way, from
  // the temporary file.
  std::optional<base::Result<file::File>> Finish(bool form_ok);

 private:
  // The upload, on its own thread.
  void Run();
  // The reader of the contents for the object store.
  base::Result<size_t> Read(std::span<char> out);
  // Blocks until Finish says how the form ended; true when the upload may complete.
  bool MayComplete();
  // Stops feeding the file: the transfer is broken off.
  base::Result<size_t> GiveUp();

  base::Context ctx_;
  std::string author_;
  int64_t max_size_;
  uint64_t min_size_;
  file::Pending pending_;
  uint64_t size_ = 0;  // announced
  std::shared_ptr<http::ArrivingFile> file_;
  std::thread thread_;
  std::optional<base::Result<file::File>> result_;
  // The reader's own (the upload thread's).
  uint64_t sent_ = 0;
  std::atomic<bool> given_up_{false};
  bool put_failed_ = false;  // set by the upload thread before it ends

  std::mutex mutex_;
  std::condition_variable decided_;
  std::optional<bool> form_ok_;
};

}  // namespace taldex::server
