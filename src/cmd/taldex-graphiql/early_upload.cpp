#include "early_upload.h"

#include <algorithm>
#include <utility>

#include "s3/client.h"
#include "store/space/space.h"

namespace taldex::server {
namespace {

// The reader's error when the form did not turn out as announced; the caller
// never shows it, it only breaks the transfer off.
constexpr base::ErrorKind kGivenUp{"upload given up: the form did not end as its length announced"};

}  // namespace

EarlyUpload::EarlyUpload(base::Context ctx, std::string author, int64_t max_size, uint64_t min_size)
    : ctx_(std::move(ctx)), author_(std::move(author)), max_size_(max_size), min_size_(min_size) {}

EarlyUpload::~EarlyUpload() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    if (!form_ok_) form_ok_ = false;
  }
  decided_.notify_all();
  file_->Fail(base::Error(kGivenUp));
  thread_.join();
}

std::optional<uint64_t> EarlyUpload::SizeAhead(std::optional<uint64_t> content_length, size_t boundary_length,
                                               uint64_t offset) {
  const uint64_t close_delimiter = 2 + 2 + boundary_length + 2 + 2;  // CRLF "--" boundary "--" CRLF
  if (!content_length || *content_length < offset + close_delimiter) return std::nullopt;
  return *content_length - offset - close_delimiter;
}

void EarlyUpload::Begin(const http::PartHeader& header, uint64_t size, std::shared_ptr<http::ArrivingFile> file) {
  if (thread_.joinable() || size <= min_size_ || max_size_ < 0 || size > static_cast<uint64_t>(max_size_)) return;
  auto pending = file::Prepare(header.filename, header.content_type.value_or(""), author_);
  if (!pending) return;  // a refused type: the usual way answers it
  pending_ = std::move(*pending);
  size_ = size;
  file_ = std::move(file);
  thread_ = std::thread([this] { Run(); });
}

void EarlyUpload::Run() {
  const std::string folder(file::kFolder);
  auto path = store::UploadFile(ctx_, folder, pending_.ID, pending_.MimeType,
                                [this](std::span<char> out) { return Read(out); }, static_cast<int64_t>(size_));
  if (given_up_ || !path) {
    // Broken off before its last byte, so no store made an object of it; a
    // store may keep a rest for a while, and the ID is new, so whatever lies
    // under it is this upload's.
    const base::Error failure = given_up_ ? base::Error(kGivenUp) : path.error();
    store::RemoveFailedUpload(folder, pending_.ID, failure);
    put_failed_ = !given_up_;
    result_ = base::Fail(failure);
    return;
  }
  result_ = file::Complete(pending_, *path, static_cast<int64_t>(size_));
}

std::optional<base::Result<file::File>> EarlyUpload::Finish(bool form_ok) {
  if (!thread_.joinable()) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    form_ok_ = form_ok;
  }
  decided_.notify_all();
  thread_.join();
  // The upload counts when it went through, or when it failed once the form
  // was known good and a second try could not do better: the record could not
  // be written, the store stopped answering (a second try would wait as long
  // again) or the client went away. After any other failure of the PUT (a
  // refusal, contents that came too slowly from a slow client) the caller
  // goes the usual way, from the temporary file.
  if (result_->has_value() || !form_ok || given_up_) return result_->has_value() ? std::move(result_) : std::nullopt;
  if (put_failed_ && !result_->error().Is(s3::kTimedOut) && !result_->error().Is(base::kContextCanceled))
    return std::nullopt;
  return std::move(result_);
}

bool EarlyUpload::MayComplete() {
  std::unique_lock lock(mutex_);
  decided_.wait(lock, [&] { return form_ok_.has_value(); });
  if (!*form_ok_) return false;
  auto ended = file_->WaitEnd();
  return ended && *ended == size_;
}

base::Result<size_t> EarlyUpload::Read(std::span<char> out) {
  if (sent_ == size_ || out.empty()) return size_t{0};
  // Everything but the last byte goes as it arrives; the last waits until
  // the form is read and the file had the announced size.
  if (sent_ + 1 == size_ && !MayComplete()) return GiveUp();
  const uint64_t room = sent_ + 1 == size_ ? 1 : size_ - 1 - sent_;
  auto got = file_->ReadAt(sent_, out.first(static_cast<size_t>(std::min<uint64_t>(out.size(), room))));
  // The form failed, or the file ended short of the announced size.
  if (!got || *got == 0) return GiveUp();
  sent_ += *got;
  return got;
}

// Breaking the PUT off, short of its announced length, is what keeps the store
// from ever making an object of it: a transfer made whole with filler would be
// a public object until its removal, and for good when the removal failed.
base::Result<size_t> EarlyUpload::GiveUp() {
  given_up_ = true;
  return base::Fail(kGivenUp);
}

}  // namespace taldex::server
